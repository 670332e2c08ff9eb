#include "host/integrations/web/web_view.h"

#include <iostream>

#include "host/display/png_writer.h"
#include "host/integrations/web/web_token.h"
#include "host/run/program_host.h"

namespace sonotrace::host::integrations {
namespace {

using Clock = std::chrono::steady_clock;

// The worker's round: records and check files this often, the processor share every second.
constexpr std::chrono::milliseconds kWorkInterval{100};
constexpr std::chrono::seconds kCpuInterval{1};
// A frame asked for this recently keeps the screen handed over; a page asks four times a
// second, a closed one not at all.
constexpr std::chrono::seconds kFrameWatchedFor{3};

std::string UrlHost(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace

std::unique_ptr<WebView> WebView::Start(const HostOptions& options, ListenerFeed& feed,
                                        std::string& error) {
  std::optional<std::string> token;
  if (options.http_token_file) {
    token = ReadTokenFile(*options.http_token_file, error);
    if (!token) return nullptr;
  }
  std::unique_ptr<WebView> view(new WebView(options, feed, std::move(token)));
  if (!view->server_->Start(*options.http, error)) return nullptr;
  feed.AddSink(&view->records_);
  view->worker_ = std::thread([raw = view.get()] { raw->Work(); });
  // The port matters when the address asked for any free one; the token is never shown.
  std::cerr << "sonotrace: the web view is at http://" << UrlHost(options.http->host) << ":"
            << view->port() << "/\n";
  return view;
}

WebView::WebView(const HostOptions& options, ListenerFeed& feed, std::optional<std::string> token)
    : feed_(feed),
      directory_(std::filesystem::absolute(options.directory.value_or("."))),
      records_(directory_) {
  WebContent content;
  content.frame_png = [this] {
    frame_asked_.store(Clock::now().time_since_epoch().count());
    const std::lock_guard lock(published_mutex_);
    return png_;
  };
  content.status_json = [this] { return StatusJson(); };
  content.records = &records_;
  content.directory = directory_;
  server_ = std::make_unique<WebServer>(std::move(content), std::move(token));
}

WebView::~WebView() { Stop(); }

void WebView::Poll(ProgramHost& run) {
  const Clock::time_point now = Clock::now();
  if (now - last_snapshot_ < kSnapshotInterval) return;
  last_snapshot_ = now;
  ListenerState state = feed_.State();
  // The screen only while someone watches it (and once at the start, for the first page).
  const bool watched =
      now - Clock::time_point(Clock::duration(frame_asked_.load())) < kFrameWatchedFor;
  const platform::Frame* frame = watched || !first_frame_taken_ ? &run.CurrentFrame() : nullptr;
  first_frame_taken_ = true;
  const std::lock_guard lock(handed_mutex_);
  if (frame != nullptr) {
    handed_frame_.pixels = frame->pixels;
    frame_handed_ = true;
  }
  handed_state_ = std::move(state);
}

void WebView::Work() {
  Clock::time_point next_cpu = Clock::now() + kCpuInterval;
  std::unique_lock stop_lock(stop_mutex_);
  while (!stop_signal_.wait_for(stop_lock, kWorkInterval, [this] { return stopping_; })) {
    const Clock::time_point now = Clock::now();
    records_.Update(now);
    bool fresh = false;
    {
      const std::lock_guard lock(handed_mutex_);
      if (frame_handed_) {
        worker_frame_.pixels.swap(handed_frame_.pixels);
        frame_handed_ = false;
        fresh = true;
      }
    }
    // A screen that did not change keeps its PNG: a page polling it costs no encoding.
    if (fresh && (png_ == nullptr || worker_frame_.pixels != encoded_frame_.pixels)) {
      std::vector<uint8_t> png = EncodePng(worker_frame_);
      if (!png.empty()) {
        auto bytes = std::make_shared<const std::string>(png.begin(), png.end());
        encoded_frame_.pixels = worker_frame_.pixels;
        const std::lock_guard lock(published_mutex_);
        png_ = std::move(bytes);
      }
    }
    if (now >= next_cpu) {
      next_cpu = now + kCpuInterval;
      const double share = cpu_share_.Read();
      const std::lock_guard lock(published_mutex_);
      cpu_percent_ = share;
    }
  }
}

std::string WebView::StatusJson() const {
  nlohmann::ordered_json json;
  {
    const std::lock_guard lock(handed_mutex_);
    json = ToJson(handed_state_);
  }
  json["input_seconds"] =
      static_cast<double>(json["input_samples"].get<int64_t>()) / static_cast<double>(kCardRateHz);
  json["uptime_seconds"] = std::chrono::duration<double>(Clock::now() - started_).count();
  {
    const std::lock_guard lock(published_mutex_);
    json["cpu_percent"] = cpu_percent_;
  }
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void WebView::Stop() {
  if (server_) server_->Stop();
  if (worker_.joinable()) {
    {
      const std::lock_guard lock(stop_mutex_);
      stopping_ = true;
    }
    stop_signal_.notify_all();
    worker_.join();
  }
}

}  // namespace sonotrace::host::integrations
