// The ways a run tells the outside world what it hears, each started from its options and
// fed by one ListenerFeed. Each integration adds its member and its start here; none of them
// reaches into the program, and a run without any of them has a feed without sinks.
#pragma once

#include <memory>
#include <string>

#include "host/cli/host_options.h"
#include "host/integrations/listener_feed.h"

namespace sonotrace::host {
class ProgramHost;
}

namespace sonotrace::host::integrations {

class MqttPublisher;
class EventHookRunner;

// The environment variable that may hold the broker's password.
inline constexpr char kMqttPasswordVariable[] = "SONOTRACE_MQTT_PASSWORD";
class WebView;

class Integrations {
 public:
  Integrations();
  ~Integrations();
  Integrations(const Integrations&) = delete;
  Integrations& operator=(const Integrations&) = delete;

  // Starts what the options ask for and adds its sinks to `feed`; false with `error` (one
  // line) when one of them cannot start.
  bool Start(const HostOptions& options, ListenerFeed& feed, std::string& error);
  // After the run: each integration delivers what it still holds (within its own limit) and
  // stops.
  void Stop();

  // The parts that watch the screen add their host poll to `run` (the web view's frames).
  void Watch(ProgramHost& run);

 private:
  std::unique_ptr<MqttPublisher> mqtt_;
  std::unique_ptr<EventHookRunner> event_hook_;
  std::unique_ptr<WebView> web_;
};

// What a card source hears, as a listener names it: the file's path or the device's name.
std::string InputName(const HostOptions& options, uint8_t source);

}  // namespace sonotrace::host::integrations
