// The web view's server with its real HTTP library on loopback: the token, read-only, the
// catalogue as the only files, and requests meant to hurt (traversal, overlong lines, a
// thousand idle connections, a client that never reads).
#include "host/integrations/web/web_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

namespace sonotrace::host::integrations {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kToken = "t0ken-of-the-test";

// Returns a blocking socket that the caller must close, or -1 when the connection fails.
int Connect(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Everything the server sends until it closes (or `wait` passes).
std::string ReadAll(int fd, std::chrono::milliseconds wait = std::chrono::milliseconds(8000)) {
  std::string answer;
  const Clock::time_point until = Clock::now() + wait;
  char buffer[4096];
  for (;;) {
    // The time left is worked out anew on each pass, so wait limits the whole read and not each
    // pause. A timeout, an error and the server's close all end the loop alike; the caller gets
    // what had arrived.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    pollfd entry{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  return answer;
}

void SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL matters because the
    // server may close while a long request is still going out: without it SIGPIPE would end the
    // test program. The failure is not reported; the answer shows what happened.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// One request on a connection of its own, the answer until the server closes.
std::string Ask(uint16_t port, std::string_view request) {
  const int fd = Connect(port);
  if (fd < 0) return "";
  // Every request ends its connection, so that the answer ends where the server closes.
  std::string closing(request);
  // The header goes right behind the request line: in \"GET / HTTP/1.1\" the line end is found at
  // 14 and the text inserted at 16. The rest of the request stays as given, even when it has no
  // blank line at its end.
  if (const std::size_t first_line = closing.find("\r\n"); first_line != std::string::npos) {
    closing.insert(first_line + 2, "Connection: close\r\n");
  }
  SendAll(fd, closing);
  std::string answer = ReadAll(fd);
  ::close(fd);
  return answer;
}

std::string Get(uint16_t port, const std::string& target, bool with_token = true) {
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: x\r\n";
  if (with_token) request += std::string("Authorization: Bearer ") + kToken + "\r\n";
  return Ask(port, request + "\r\n");
}

int StatusOf(const std::string& answer) {
  // \"HTTP/1.1 \" takes 9 characters and the code 3, so a shorter answer has no status. The 0
  // returned then also stands for a failed connection or one closed unanswered.
  if (answer.size() < 12 || !answer.starts_with("HTTP/1.1 ")) return 0;
  return std::atoi(answer.substr(9, 3).c_str());
}

std::string BodyOf(const std::string& answer) {
  const std::size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? "" : answer.substr(end + 4);
}

class WebServerTest : public ::testing::Test {
 protected:
  WebServerTest() {
    std::string pattern = (fs::temp_directory_path() / "web_server_XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    dir_ = root_ / "lib";
    fs::create_directories(dir_ / "checks" / "check007");
    std::ofstream(dir_ / "checks" / "check007" / "01021941.wav") << "RIFF-check";
    // Both texts begin with SECRET, so a test can search any answer for that word to see whether a
    // file outside the served ones leaked. This one lies above the catalogue, listing.lst inside
    // it.
    std::ofstream(root_ / "secret.txt") << "SECRET-OUTSIDE";
    std::ofstream(dir_ / "listing.lst") << "SECRET-LOG";
    records_ = std::make_unique<WebRecords>(dir_);
    server_ = std::make_unique<WebServer>(
        WebContent{.frame_png = [] { return std::make_shared<const std::string>("PNG"); },
                   .status_json = [] { return std::string(R"({"listening":true})"); },
                   .records = records_.get(),
                   .directory = dir_},
        std::string(kToken));
    std::string error;
    // Port 0 lets the system choose a free port, so parallel runs do not collide; the real number
    // can be read only after Start.
    EXPECT_TRUE(server_->Start({.host = "127.0.0.1", .port = 0}, error)) << error;
    port_ = server_->port();
  }
  ~WebServerTest() override {
    // The server is stopped before its folder is deleted, so no request is served from a
    // half-removed catalogue.
    server_->Stop();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path root_;
  fs::path dir_;
  // Declared before server_ and so destroyed after it: the server holds a plain pointer to these
  // records.
  std::unique_ptr<WebRecords> records_;
  std::unique_ptr<WebServer> server_;
  uint16_t port_ = 0;
};

TEST_F(WebServerTest, AWrongOrMissingTokenGets401AndNothingElse) {
  // An unknown path and a POST get 401 as well, where a valid token would bring 404 and 405. The
  // token is therefore judged first, and an answer without it does not tell which paths exist. Two
  // of the tokens are one character short and one too long.
  for (const std::string& request :
       {std::string("GET /api/status HTTP/1.1\r\n\r\n"),
        std::string("GET /checks/7/01021941.wav HTTP/1.1\r\n\r\n"),
        std::string("GET /nowhere HTTP/1.1\r\n\r\n"),
        std::string("POST /api/status HTTP/1.1\r\nContent-Length: 0\r\n\r\n"),
        std::string("GET /api/status HTTP/1.1\r\nAuthorization: Bearer t0ken-of-the-tes\r\n\r\n"),
        std::string("GET /api/status?token=t0ken-of-the-testX HTTP/1.1\r\n\r\n"),
        std::string("GET /api/status HTTP/1.1\r\nAuthorization: Basic dDBrZW4=\r\n\r\n")}) {
    const std::string answer = Ask(port_, request);
    EXPECT_EQ(StatusOf(answer), 401) << request;
    EXPECT_EQ(BodyOf(answer), "") << request;
    EXPECT_EQ(answer.find("listening"), std::string::npos) << request;
  }
  EXPECT_EQ(StatusOf(Get(port_, "/api/status")), 200);
  // Sent without the header, so the parameter alone has to open the way.
  EXPECT_EQ(BodyOf(Get(port_, std::string("/api/status?token=") + kToken, false)),
            R"({"listening":true})");
}

TEST_F(WebServerTest, ReadOnlyAndOnlyTheCatalogue) {
  EXPECT_EQ(BodyOf(Get(port_, "/checks/7/01021941.wav")), "RIFF-check");
  EXPECT_EQ(StatusOf(Get(port_, "/")), 200);
  EXPECT_EQ(StatusOf(Get(port_, "/frame.png")), 200);
  for (const char* target :
       {"/checks/7/../../secret.txt", "/checks/7/..%2f..%2f..%2fsecret.txt",
        "/checks/7/%2e%2e/%2e%2e/%2e%2e/secret.txt", "/checks/7/%2E%2E%2F%2E%2E%2Flisting.lst",
        "/checks/007/01021941.wav", "/checks/7/01021941.wav%00.txt", "/checks/7/%00",
        "/../secret.txt", "/%2e%2e/%2e%2e/secret.txt", "//etc/passwd", "/etc/passwd",
        "/checks/7//etc/passwd", "/checks/7/%2fetc%2fpasswd", "/listing.lst",
        "/checks/256/01021941.wav", "/patterns/7.wav", "/patterns/../listing.lst.wav",
        "http://x/../../secret.txt", "/checks/7/01021941.wav/"}) {
    const std::string answer = Get(port_, target);
    // An empty answer passes too, as the server may drop a malformed request without a reply. The
    // two searches below hold whatever the status is.
    EXPECT_TRUE(StatusOf(answer) == 404 || StatusOf(answer) == 400 || answer.empty())
        << target << " -> " << answer.substr(0, 40);
    EXPECT_EQ(answer.find("SECRET"), std::string::npos) << target;
    EXPECT_EQ(answer.find("root:"), std::string::npos) << target;
  }
  // A NUL in the request line itself.
  const std::string nul = Ask(port_, std::string("GET /checks/7/0102\0"
                                                 "1941.wav HTTP/1.1\r\n"
                                                 "Authorization: Bearer ",
                                                 45) +
                                         kToken + "\r\n\r\n");
  EXPECT_NE(StatusOf(nul), 200);
  for (const char* method : {"POST", "PUT", "DELETE"}) {
    const std::string answer = Ask(
        port_, std::string(method) + " /checks/7/01021941.wav HTTP/1.1\r\nAuthorization: Bearer " +
                   kToken + "\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(StatusOf(answer), 405) << method;
  }
  // The PUT and DELETE above carried a valid token, so the file's survival shows that the refusal
  // came before any change.
  EXPECT_TRUE(fs::exists(dir_ / "checks" / "check007" / "01021941.wav"));
}

TEST_F(WebServerTest, OverlongRequestsAreRefusedOrDropped) {
  const std::string auth = std::string("Authorization: Bearer ") + kToken + "\r\n";
  // Left without its closing blank line, which is added in the list below once the 2000 headers
  // are in.
  std::string many = "GET /api/status HTTP/1.1\r\n" + auth;
  for (int i = 0; i < 2000; ++i) many += "X-" + std::to_string(i) + ": v\r\n";
  const std::string requests[] = {
      "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n" + auth + "\r\n",
      "GET /api/status HTTP/1.1\r\n" + auth + "X-Long: " + std::string(20000, 'b') + "\r\n\r\n",
      many + "\r\n",
      // Headers that never end: refused at the request's deadline.
      "GET /api/status HTTP/1.1\r\n" + auth,
  };
  // At once: several of them wait for the deadline.
  std::vector<std::future<std::string>> answers;
  // launch::async gives each request its own thread; a deferred one would run only in get(), one
  // after another. The lambdas refer to elements of requests, which outlives the futures.
  for (const std::string& request : requests)
    answers.push_back(std::async(std::launch::async, [&] { return Ask(port_, request); }));
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const std::string answer = answers[i].get();
    EXPECT_TRUE(answer.empty() || StatusOf(answer) == 400 || StatusOf(answer) == 414)
        << i << ": " << answer.substr(0, 40);
  }
  // The server must still answer normally after the refusals.
  EXPECT_EQ(StatusOf(Get(port_, "/api/status")), 200);
}

TEST_F(WebServerTest, AThousandIdleConnectionsNeitherHoldTheServerNorKeepItsSlots) {
  std::vector<int> idle;
  for (int i = 0; i < 1000; ++i) {
    const int fd = Connect(port_);
    if (fd >= 0) idle.push_back(fd);
  }
  // Leaves room for some connections to fail here, but enough must stand to go well past the
  // limit.
  ASSERT_GT(idle.size(), 900u);
  // Every connection over the limit is closed at once, unanswered.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  int closed = 0;
  for (const int fd : idle) {
    pollfd entry{fd, POLLIN, 0};
    char byte = 0;
    // A connection the server closed is readable and recv gives 0; one still open and idle has
    // nothing to poll. With 1000 connections at least 1000 - kMaxConnections must count as closed.
    if (::poll(&entry, 1, 0) > 0 && ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0) ++closed;
  }
  EXPECT_GE(closed, static_cast<int>(idle.size()) - WebServer::kMaxConnections);
  // Those in the slots are dropped at the request deadline; then the server answers again.
  std::this_thread::sleep_for(WebServer::kRequestTimeout + std::chrono::milliseconds(500));
  // The test still holds its ends of the idle connections open, so a free slot can only come from
  // the server's own deadline.
  EXPECT_EQ(StatusOf(Get(port_, "/api/status")), 200);
  for (const int fd : idle) ::close(fd);
}

TEST_F(WebServerTest, AClientThatNeverReadsIsDroppedAndOthersAreServed) {
  // An event stream with a tiny window that is never read; the server goes on writing rows
  // until its writes time out.
  const int stalled = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Set before connect, because the window offered in the handshake depends on it; Connect() would
  // be too late for that.
  const int small = 1024;
  ::setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(stalled, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  SendAll(stalled,
          std::string("GET /events HTTP/1.1\r\nAuthorization: Bearer ") + kToken + "\r\n\r\n");
  ListenerCoincidence coincidence;
  coincidence.pattern = 7;
  coincidence.remark = std::string(200, 'r');
  // 20 rounds of 200 rows with 200-byte remarks make 800,000 bytes of remarks alone. The status
  // request in each round shows that the stalled stream does not hold up other clients.
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < 200; ++i) records_->OnCoincidence(coincidence);
    records_->Update(Clock::now());
    EXPECT_EQ(StatusOf(Get(port_, "/api/status")), 200);
  }
  // Dropped: reading now finds the end of what was sent, not an endless stream.
  std::this_thread::sleep_for(WebServer::kWriteTimeout + std::chrono::milliseconds(500));
  // Takes out what the system had buffered before the drop, so that the end of the stream comes
  // next.
  const std::string sent = ReadAll(stalled, std::chrono::milliseconds(5000));
  pollfd entry{stalled, POLLIN, 0};
  // Tells the three outcomes apart: an open, quiet connection makes poll return 0, one still
  // sending makes recv return 1, and only a closed one gives 1 here and 0 below.
  EXPECT_EQ(::poll(&entry, 1, 0), 1);
  char byte = 0;
  EXPECT_EQ(::recv(stalled, &byte, 1, MSG_DONTWAIT), 0) << "still open after " << sent.size();
  ::close(stalled);
}

}  // namespace
}  // namespace sonotrace::host::integrations
