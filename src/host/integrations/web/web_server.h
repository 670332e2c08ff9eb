// The web view's HTTP server (cpp-httplib): the page, the live frame, the list as
// server-sent events, the JSON API and the catalogue's check files and patterns. Read-only:
// GET and HEAD only. What it serves comes from what the worker published, never from the
// running machine.
//
// Limits, so that no client can hold the view or the run: at most kMaxConnections open at
// once (one more is closed unanswered), a request must arrive whole within kRequestTimeout
// and kMaxRequestBytes, every write must go out within kWriteTimeout (a client that does not
// read is dropped), an idle kept-alive connection closes after kKeepAliveTimeout and an
// event stream after kStreamLifetime (the page reconnects on its own).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "host/integrations/web/web_address.h"
#include "host/integrations/web/web_records.h"

namespace sonotrace::host::integrations {

// What the server shows; each call is made on a server thread and returns a copy.
struct WebContent {
  std::function<std::shared_ptr<const std::string>()> frame_png;  // null before the first
  std::function<std::string()> status_json;
  WebRecords* records = nullptr;
  std::filesystem::path directory;  // the program's, for the check files and patterns
};

class WebServer {
 public:
  static constexpr int kMaxConnections = 16;  // an open page holds two or three
  static constexpr std::chrono::seconds kRequestTimeout{3};
  static constexpr std::size_t kMaxRequestBytes = 16 * 1024;
  static constexpr std::chrono::seconds kWriteTimeout{2};
  static constexpr std::chrono::seconds kKeepAliveTimeout{3};
  static constexpr std::chrono::seconds kStreamLifetime{60};

  // `token`: requests must carry it (Authorization: Bearer, or ?token=); nothing: loopback,
  // every request is served.
  WebServer(WebContent content, std::optional<std::string> token);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds `address` and serves on a thread of its own; false with `error` (one line).
  bool Start(const WebAddress& address, std::string& error);
  // The port it listens on (the one chosen when the address gave 0).
  uint16_t port() const { return port_; }
  // Closes the listener and every connection and waits for the server threads.
  void Stop();

 private:
  class Guarded;
  void Route();

  WebContent content_;
  std::optional<std::string> token_;
  std::unique_ptr<Guarded> server_;
  std::thread thread_;
  std::atomic<bool> listening_done_{false};
  uint16_t port_ = 0;
};

}  // namespace sonotrace::host::integrations
