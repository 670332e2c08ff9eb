/*
 * Runs cpp-httplib on a listening thread, with its connection handling replaced by the view's own
 * limits. An accepted socket goes through AdmittingPool to Guarded, which wraps it in a
 * LimitedStream and lets the library parse and answer a bounded number of requests on it. Route
 * registers the handlers, which read the shared WebContent on the pool's threads after one common
 * check of token and method. Start binds before it launches the listening thread; Stop closes the
 * records first, then the loop and the sockets, since a connection thread may be blocked on
 * either.
 */
#include "host/integrations/web/web_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>

#include "host/integrations/web/catalogue_files.h"
#include "host/integrations/web/web_page.h"
#include "host/integrations/web/web_token.h"

namespace sonotrace::host::integrations {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSendBufferBytes = 64 * 1024;
constexpr int kListenBacklog = 128;

// Set on the accepting thread while it closes a connection over the limit unanswered.
thread_local bool t_refuse_connection = false;

// Rounds down to whole milliseconds and stops at 0, because poll takes a negative timeout as a
// wait without end. With 2.7 ms left it gives 2; past the deadline, poll just looks and returns.
int MillisUntil(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// A signal restarts the poll with only the time that is left, so interruptions do not lengthen the
// wait.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, MillisUntil(deadline));
    // A hang-up or error counts as ready: the recv or send that follows reports it, instead of the
    // caller waiting out the deadline.
    if (ready > 0) return (entry.revents & (events | POLLHUP | POLLERR)) != 0;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// A connection as the server library reads and writes it, with this view's limits: the
// request must come whole before its deadline and within its byte budget, each write must
// be taken by the client within the write timeout.
class LimitedStream final : public httplib::Stream {
 public:
  explicit LimitedStream(int fd) : fd_(fd) {}

  // Must come before each request is read: the budget starts at 0, with which read fails. The
  // deadline covers the whole request, so sending it byte by byte gains a client no time.
  void StartRequest() {
    deadline_ = Clock::now() + WebServer::kRequestTimeout;
    budget_ = WebServer::kMaxRequestBytes;
  }
  bool WaitForNextRequest() {
    // Bytes still buffered from the last read may already begin the next request; polling the
    // socket alone would miss them.
    return buffered_ < end_ || WaitFor(fd_, POLLIN, Clock::now() + WebServer::kKeepAliveTimeout);
  }

  bool is_readable() const override { return buffered_ < end_ || WaitFor(fd_, POLLIN, deadline_); }
  bool is_writable() const override {
    return WaitFor(fd_, POLLOUT, Clock::now() + WebServer::kWriteTimeout);
  }
  // Hands out buffered bytes first and goes to the socket only when there are none, for at most
  // 4096 at once. A budget of 16384 thus lasts for four full reads; the next one returns -1.
  ssize_t read(char* out, size_t size) override {
    if (buffered_ == end_) {
      if (budget_ == 0 || !WaitFor(fd_, POLLIN, deadline_)) return -1;
      const ssize_t got = ::recv(fd_, buffer_, std::min(sizeof buffer_, budget_), MSG_DONTWAIT);
      if (got <= 0) return got;
      budget_ -= static_cast<std::size_t>(got);
      buffered_ = 0;
      end_ = static_cast<std::size_t>(got);
    }
    const std::size_t n = std::min(size, end_ - buffered_);
    std::memcpy(out, buffer_ + buffered_, n);
    buffered_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* data, size_t size) override {
    // One deadline for the whole call, not for each send: a client that takes a little at a time
    // must still take everything within kWriteTimeout.
    const Clock::time_point deadline = Clock::now() + WebServer::kWriteTimeout;
    std::size_t done = 0;
    while (done < size) {
      if (!WaitFor(fd_, POLLOUT, deadline)) return -1;
      // Without MSG_NOSIGNAL, sending to a closed connection raises SIGPIPE, which by default ends
      // the program. MSG_DONTWAIT leaves the waiting to WaitFor, where the deadline holds.
      const ssize_t sent = ::send(fd_, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (sent <= 0) return -1;
      done += static_cast<std::size_t>(sent);
    }
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    Address(::getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    Address(::getsockname, ip, port);
  }
  socket_t socket() const override { return fd_; }

 private:
  // Query is getpeername or getsockname, which share a signature. The numeric flags avoid a name
  // lookup, which could block; on failure the address stays empty and the port 0.
  template <typename Query>
  void Address(Query query, std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ip.clear();
    port = 0;
    if (query(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service,
                      sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
      ip = host;
      port = std::atoi(service);
    }
  }

  int fd_;
  Clock::time_point deadline_ = Clock::now();
  std::size_t budget_ = 0;
  char buffer_[4096] = {};
  std::size_t buffered_ = 0;
  std::size_t end_ = 0;
};

// The pool the library hands accepted connections to: one thread per admitted connection,
// and a connection beyond the limit closed at once on the accepting thread.
class AdmittingPool final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> connection) override {
    // Admissions come from the accepting thread alone and pool threads only lower the count, so
    // nothing can be admitted between this check and the increment. With 16 open, the 17th runs
    // right here, and the flag makes process_and_close_socket close it without serving.
    if (open_.load() >= WebServer::kMaxConnections) {
      t_refuse_connection = true;
      connection();
      t_refuse_connection = false;
      return;
    }
    ++open_;
    pool_.enqueue([this, connection = std::move(connection)] {
      connection();
      // Lowered only after connection() has closed the socket, so a closing connection still
      // counts towards the limit.
      --open_;
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  std::atomic<int> open_{0};
  httplib::ThreadPool pool_{WebServer::kMaxConnections};
};

}  // namespace

// Derives from the library's server to reach its listening socket and to take over each accepted
// connection. open_ holds the sockets being served, under open_mutex_, so that the stopping thread
// can reach them.
class WebServer::Guarded final : public httplib::Server {
 public:
  Guarded() {
    new_task_queue = [] { return new AdmittingPool; };
  }
  // The library listens with a backlog of 5: a burst of connections would wait for the
  // client's SYN retries, seconds, before being admitted or refused. Linux takes a second
  // listen() on the bound socket as a new backlog.
  void WidenBacklog() { ::listen(svr_sock_, kListenBacklog); }

  // Ends every open connection's wait at once (the view stops): their threads then finish
  // what they were doing with errors and close.
  void ShutDownConnections() {
    // Shuts down but does not close: the serving thread still uses the descriptor and closes it
    // itself.
    const std::lock_guard lock(open_mutex_);
    for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }

 private:
  // Each connection, with the limits above in place of the library's own reading.
  bool process_and_close_socket(socket_t fd) override {
    if (!t_refuse_connection) {
      {
        const std::lock_guard lock(open_mutex_);
        open_.insert(fd);
      }
      Serve(fd);
      // Removed before the close below: the system may give a closed number to a new socket at
      // once, and ShutDownConnections would then cut off the wrong one.
      const std::lock_guard lock(open_mutex_);
      open_.erase(fd);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    return true;
  }

  std::mutex open_mutex_;
  std::set<int> open_;

  void Serve(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A client that stops reading fills this and is dropped at the write timeout, rather
    // than the kernel buffering megabytes for it.
    const int send_buffer_bytes = kSendBufferBytes;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer_bytes, sizeof send_buffer_bytes);
    // One stream for the whole connection, so that bytes read past the end of one request are kept
    // for the next.
    LimitedStream stream(fd);
    constexpr int kMaxRequestsPerConnection = 100;
    for (int request = 0; request < kMaxRequestsPerConnection; ++request) {
      // The first request's deadline runs from the start; a later one gets the idle time first,
      // and its deadline begins once bytes are there.
      if (request > 0 && !stream.WaitForNextRequest()) return;
      stream.StartRequest();
      bool closed = false;
      if (!process_request(stream, request + 1 == kMaxRequestsPerConnection, closed,
                           [](httplib::Request&) {}) ||
          closed) {
        return;
      }
    }
  }
};

// The handlers capture this and read content_ and token_ when a request comes. Both members are
// declared before server_, so they outlive it.
WebServer::WebServer(WebContent content, std::optional<std::string> token)
    : content_(std::move(content)), token_(std::move(token)), server_(std::make_unique<Guarded>()) {
  Route();
}

WebServer::~WebServer() { Stop(); }

namespace {

// By default dump throws on invalid UTF-8. The indent of -1 keeps the text on one line, which the
// event stream relies on.
std::string JsonText(const nlohmann::ordered_json& json) {
  // Input names are host paths, which need not be UTF-8.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<int> PatternNumber(const std::string& digits) {
  // Three digits at most keep stoi from overflowing, and refusing a leading zero leaves one
  // spelling for each pattern: "7" and "255" pass, "007", "0" and "256" do not. The routes let
  // only digits through, so stoi does not meet other text.
  if (digits.empty() || digits.size() > 3 || digits.front() == '0') return std::nullopt;
  const int number = std::stoi(digits);
  if (number < 1 || number > 255) return std::nullopt;
  return number;
}

void Serve(httplib::Response& res, const std::optional<std::string>& bytes, const char* type) {
  if (!bytes) {
    res.status = 404;
    return;
  }
  res.set_content(*bytes, type);
}

}  // namespace

void WebServer::Route() {
  httplib::Server& server = *server_;
  server.set_default_headers({{"Cache-Control", "no-store"},
                              {"X-Content-Type-Options", "nosniff"},
                              {"Referrer-Policy", "no-referrer"},
                              {"Content-Security-Policy",
                               "default-src 'self'; img-src 'self'; media-src 'self'; "
                               "frame-ancestors 'none'"}});
  // Runs before the routes, so one check covers them all. The token comes first: a POST without it
  // gets 401, not 405.
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (token_ && !TokenMatches(*token_, RequestToken(req.get_header_value("Authorization"),
                                                      req.get_param_value("token")))) {
      res.status = 401;
      res.set_header("WWW-Authenticate", "Bearer");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.method != "GET" && req.method != "HEAD") {
      res.status = 405;
      res.set_header("Allow", "GET, HEAD");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                  std::exception_ptr) { res.status = 500; });

  server.Get("/", [this](const httplib::Request&, httplib::Response& res) {
    // Only a request with the token comes this far: the page links its files with it.
    res.set_content(WebPageHtml(token_.value_or("")), "text/html; charset=utf-8");
  });
  server.Get("/app.js", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(WebPageScript()), "text/javascript; charset=utf-8");
  });
  server.Get("/app.css", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(WebPageStyle()), "text/css; charset=utf-8");
  });
  server.Get("/frame.png", [this](const httplib::Request&, httplib::Response& res) {
    // The shared pointer keeps this picture alive while the worker publishes the next one.
    const std::shared_ptr<const std::string> png = content_.frame_png();
    if (!png) {
      res.status = 503;
      return;
    }
    res.set_content(*png, "image/png");
  });
  server.Get("/api/status", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(content_.status_json(), "application/json");
  });
  server.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
    // Starting from version 0 asks for the whole kept list; the version handed back is not needed
    // here.
    uint64_t version = 0;
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (nlohmann::ordered_json& row : content_.records->ChangedSince(version))
      rows.push_back(std::move(row));
    res.set_content(JsonText(rows), "application/json");
  });
  server.Get("/events", [this](const httplib::Request&, httplib::Response& res) {
    struct Stream {
      uint64_t version = 0;
      bool started = false;
      Clock::time_point opened = Clock::now();
      Clock::time_point last_status;
    };
    // The library calls the provider again and again after this handler has returned, so its state
    // lives in a shared object that the lambda holds.
    auto stream = std::make_shared<Stream>();
    res.set_chunked_content_provider(
        "text/event-stream", [this, stream](size_t, httplib::DataSink& sink) {
          WebRecords& records = *content_.records;
          const Clock::time_point now = Clock::now();
          // Checked once per round. After the stream ends, the page's new connection starts at
          // version 0 and gets the kept rows again, with the same ids.
          if (records.closed() || now - stream->opened >= kStreamLifetime) {
            sink.done();
            return true;
          }
          std::string out;
          if (!stream->started) {
            out += "retry: 2000\n\n";
            stream->started = true;
          }
          for (const nlohmann::ordered_json& row : records.ChangedSince(stream->version))
            out += "event: record\ndata: " + JsonText(row) + "\n\n";
          // last_status starts at the clock's epoch, long past, so the first round already sends a
          // status.
          if (now - stream->last_status >= std::chrono::seconds(1)) {
            out += "event: status\ndata: " + content_.status_json() + "\n\n";
            stream->last_status = now;
          }
          if (!sink.write(out.data(), out.size())) return false;
          // ChangedSince has moved the version on, so a row changed during the write above ends
          // this wait at once. Otherwise it ends when the next status is due.
          records.WaitForChange(stream->version, stream->last_status + std::chrono::seconds(1));
          return true;
        });
  });
  server.Get(R"(/checks/([0-9]+)/([^/]+))",
             [this](const httplib::Request& req, httplib::Response& res) {
               const std::optional<int> pattern = PatternNumber(req.matches[1]);
               Serve(res,
                     pattern ? ReadCheckFile(content_.directory, *pattern, req.matches[2].str())
                             : std::nullopt,
                     "audio/wav");
             });
  server.Get(R"(/patterns/([0-9]+)\.wav)", [this](const httplib::Request& req,
                                                  httplib::Response& res) {
    const std::optional<int> pattern = PatternNumber(req.matches[1]);
    Serve(res, pattern ? ReadPatternFile(content_.directory, *pattern) : std::nullopt, "audio/wav");
  });
}

bool WebServer::Start(const WebAddress& address, std::string& error) {
  if (address.port == 0) {
    const int port = server_->bind_to_any_port(address.host);
    if (port > 0) port_ = static_cast<uint16_t>(port);
  } else if (server_->bind_to_port(address.host, address.port)) {
    port_ = address.port;
  }
  // port_ is still 0 only if binding failed, whichever way it was tried.
  if (port_ == 0) {
    error = "--http=" + address.host + ":" + std::to_string(address.port) +
            ": cannot listen there (the port is taken, or the address is not this computer's)";
    return false;
  }
  // Needs the bound socket, so it comes after the bind.
  server_->WidenBacklog();
  listening_done_ = false;
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listening_done_ = true;
  });
  return true;
}

void WebServer::Stop() {
  if (!thread_.joinable()) return;
  // Event streams wait on the records, not on their socket, so shutting sockets down would not
  // wake them.
  if (content_.records != nullptr) content_.records->Close();
  // The library's stop does nothing before its loop runs: wait for the loop (or its end).
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(5);
  while (!server_->is_running() && !listening_done_ && Clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_->stop();
  // Repeated because a connection accepted just before the stop may enter open_ after one pass.
  // The loop returns only when its pool's threads have finished.
  while (!listening_done_) {
    server_->ShutDownConnections();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  thread_.join();
}

}  // namespace sonotrace::host::integrations
