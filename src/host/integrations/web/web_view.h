// --http: the live web view of a run. The program's thread hands over the run's state a few
// times a second (kSnapshotInterval), a copy of the screen as often while a page watches it,
// and each record as it comes;
// a worker thread of the view encodes the frame as PNG, finds the check files and keeps the
// status; the server threads serve only what the worker published. So no client, however
// slow, can slow the comparison, and no server thread reads the running machine.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/cli/host_options.h"
#include "host/integrations/listener_feed.h"
#include "host/integrations/web/cpu_share.h"
#include "host/integrations/web/web_records.h"
#include "host/integrations/web/web_server.h"
#include "platform/display.h"

namespace sonotrace::host {
class ProgramHost;
}

namespace sonotrace::host::integrations {

class WebView {
 public:
  static constexpr std::chrono::milliseconds kSnapshotInterval{250};

  // Listens where options.http says, with the token of options.http_token_file when given,
  // and adds its sink to `feed`; null with `error` (one line) when it cannot.
  static std::unique_ptr<WebView> Start(const HostOptions& options, ListenerFeed& feed,
                                        std::string& error);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // The run's host poll, on the program's thread: hands over the frame and the state when
  // the last hand-over is kSnapshotInterval old, else returns at once.
  void Poll(ProgramHost& run);
  uint16_t port() const { return server_->port(); }
  void Stop();

 private:
  WebView(const HostOptions& options, ListenerFeed& feed, std::optional<std::string> token);
  void Work();
  std::string StatusJson() const;

  ListenerFeed& feed_;
  const std::filesystem::path directory_;
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  WebRecords records_;
  std::unique_ptr<WebServer> server_;

  // From the program's thread to the worker.
  std::chrono::steady_clock::time_point last_snapshot_{};
  bool first_frame_taken_ = false;
  // When a frame was last asked for (steady clock ticks), set by the server threads.
  std::atomic<std::chrono::steady_clock::rep> frame_asked_{0};
  mutable std::mutex handed_mutex_;
  platform::Frame handed_frame_;
  bool frame_handed_ = false;
  ListenerState handed_state_;

  // The worker's, and what it published.
  std::thread worker_;
  std::mutex stop_mutex_;
  std::condition_variable stop_signal_;
  bool stopping_ = false;
  platform::Frame worker_frame_;
  platform::Frame encoded_frame_;
  CpuShare cpu_share_;
  mutable std::mutex published_mutex_;
  std::shared_ptr<const std::string> png_;
  double cpu_percent_ = 0.0;
};

}  // namespace sonotrace::host::integrations
