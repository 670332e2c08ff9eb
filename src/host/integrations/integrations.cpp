/*
 * Turns the run's options into running integrations: a broker publisher, a command hook and a web
 * view, each made only when its option is set. Start builds them in that order and adds the first
 * two to the feed as sinks, while the web view is handed the feed itself. The feed keeps bare
 * pointers to its sinks, so this object must outlive the last call the feed makes.
 */
#include "host/integrations/integrations.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "host/integrations/event_hook/event_hook_runner.h"
#include "host/integrations/mqtt/mqtt_publisher.h"
#include "host/integrations/web/web_view.h"
#include "host/run/program_host.h"
#include "program/settings.h"

namespace sonotrace::host::integrations {

namespace {

constexpr int kMqttPort = 1883;
constexpr int kMqttTlsPort = 8883;

std::string HostName() {
  char name[256] = {};
  // One byte less than the buffer is offered, so the zeroed last byte ends the string even when a
  // long name is cut off.
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

// The password from its file (the first line) or the environment; never from the command line.
bool MqttPassword(const MqttOptions& options, std::string& password, std::string& error) {
  if (options.password_file) {
    std::ifstream in(*options.password_file, std::ios::binary);
    if (!in) {
      error = "--mqtt-password-file=" + options.password_file->string() + ": cannot be read";
      return false;
    }
    std::getline(in, password);
    // A file with CRLF line ends leaves a '\r' after getline. An empty file gives an empty
    // password and still counts as success.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return true;
  }
  // Reached only without a password file, so a file wins over the environment. With neither, the
  // password stays empty and the start goes on.
  if (const char* from_environment = std::getenv(kMqttPasswordVariable))
    password = from_environment;
  return true;
}

std::unique_ptr<MqttPublisher> StartMqtt(const MqttOptions& mqtt, std::string& error) {
  MqttPublisher::Options options;
  options.host = mqtt.host;
  // Port 0 means none was given: with a CA file it becomes 8883, without one 1883. A given port is
  // kept in both cases.
  options.port = mqtt.port != 0 ? mqtt.port : mqtt.tls_ca ? kMqttTlsPort : kMqttPort;
  options.host_name = HostName();
  options.topics.prefix =
      mqtt.topic_prefix.empty() ? "sonotrace/" + options.host_name : mqtt.topic_prefix;
  options.client_id = options.topics.InstanceId();
  options.user = mqtt.user;
  if (!options.user.empty() && !MqttPassword(mqtt, options.password, error)) return nullptr;
  if (mqtt.tls_ca) options.tls_ca_file = mqtt.tls_ca->string();
  options.discovery_prefix = mqtt.discovery_prefix;
  return MqttPublisher::Start(std::move(options), nullptr, error);
}

}  // namespace

Integrations::Integrations() = default;
Integrations::~Integrations() { Stop(); }

bool Integrations::Start(const HostOptions& options, ListenerFeed& feed, std::string& error) {
  if (!options.mqtt.host.empty()) {
    mqtt_ = StartMqtt(options.mqtt, error);
    if (!mqtt_) return false;
    feed.AddSink(mqtt_.get());
  }
  if (!options.event_hook.command.empty()) {
    EventHookRunner::Options hook;
    hook.command = options.event_hook.command;
    hook.jobs = options.event_hook.jobs;
    hook.time_limit =
        std::chrono::milliseconds(std::llround(options.event_hook.time_limit_seconds * 1000.0));
    hook.hidden_variables = {kMqttPasswordVariable};
    event_hook_ = std::make_unique<EventHookRunner>(std::move(hook), nullptr);
    feed.AddSink(event_hook_.get());
  }
  if (options.http) {
    web_ = WebView::Start(options, feed, error);
    // The integrations started above stay running and registered after this failure; Stop, at the
    // latest from the destructor, ends them.
    if (!web_) return false;
  }
  return true;
}

void Integrations::Stop() {
  if (mqtt_) mqtt_->Stop();
  if (event_hook_) event_hook_->Stop();
  if (web_) web_->Stop();
}

void Integrations::Watch(ProgramHost& run) {
  // The poll holds a bare pointer and a reference, so the web view and `run` must both exist for
  // as long as it is called. Before Start there is no view and nothing is added.
  if (web_) run.AddHostPoll([web = web_.get(), &run] { web->Poll(run); });
}

std::string InputName(const HostOptions& options, uint8_t source) {
  const std::optional<SourceInput>& own = source == kSourceCd           ? options.cd_input
                                          : source == kSourceMicrophone ? options.mic_input
                                                                        : options.line_input;
  if (own) return own->name;
  if (options.input_file) return options.input_file->string();
  if (!options.audio_in_device.empty()) return options.audio_in_device;
  return "default input";
}

}  // namespace sonotrace::host::integrations
