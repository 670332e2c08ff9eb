// The host options of what a listener tells others: MQTT, a command per event, the web view.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "host/cli/cp866.h"
#include "host/cli/option_parsing.h"
#include "host/integrations/event_hook/command_words.h"
#include "platform/dos/command_tail.h"

namespace sonotrace::host::option_parsing {

// The table is built on the first call and kept until the program ends, so the returned span stays
// valid. Each entry's function stores its value in the Parse and returns an empty string, or
// returns the message that refuses the value.
std::span<const OptionSpec> IntegrationOptions() {
  static const OptionSpec kOptions[] = {
      {"mqtt", "HOST[:PORT]",
       "publish events and the state to this MQTT broker (port 1883, 8883 with TLS)",
       [](Parse& p, std::string_view v) {
         const std::size_t colon = v.rfind(':');
         std::string_view host = v;
         // Only a lone colon separates a port: broker:8883 gives host broker and port 8883. With
         // two or more colons, as in the IPv6 address ::1, the whole value is the host and the
         // port stays as it was.
         if (colon != std::string_view::npos && v.find(':') == colon) {
           const auto port = ParseInt(v.substr(colon + 1), 1, 65535);
           if (!port) return Quoted("mqtt", v) + ": the port must be a number from 1 to 65535";
           p.options.mqtt.port = *port;
           host = v.substr(0, colon);
         }
         // Both an empty value and one like :1883, which has a port but nothing before it, end up
         // here.
         if (host.empty()) return Quoted("mqtt", v) + ": give the broker's host name or address";
         p.options.mqtt.host = std::string(host);
         return std::string();
       }},
      {"mqtt-topic", "PREFIX", "the topics' prefix (default sonotrace/<host name>)",
       [](Parse& p, std::string_view v) {
         if (!ValidTopicPrefix(v)) {
           return Quoted("mqtt-topic", v) + ": a topic prefix holds no +, # or empty level";
         }
         p.options.mqtt.topic_prefix = std::string(v);
         // The field is a string_view, so it must point at text that outlives the parse, as this
         // literal does. Each such option overwrites it, so it names the last one applied.
         p.mqtt_detail = "--mqtt-topic";
         return std::string();
       }},
      {"mqtt-user", "NAME",
       "log in as NAME; the password from --mqtt-password-file or SONOTRACE_MQTT_PASSWORD",
       [](Parse& p, std::string_view v) {
         p.options.mqtt.user = std::string(v);
         p.mqtt_detail = "--mqtt-user";
         return std::string();
       }},
      {"mqtt-password-file", "FILE", "the broker password: the first line of FILE",
       [](Parse& p, std::string_view v) {
         std::string error = CheckInputFile("mqtt-password-file", v);
         // Only the path is kept; the file is checked here but its contents are not read.
         if (error.empty()) p.options.mqtt.password_file = fs::path(v);
         p.mqtt_detail = "--mqtt-password-file";
         return error;
       }},
      {"mqtt-tls-ca", "FILE", "talk TLS to the broker, trusting the CA certificates in FILE",
       [](Parse& p, std::string_view v) {
         std::string error = CheckInputFile("mqtt-tls-ca", v);
         if (error.empty()) p.options.mqtt.tls_ca = fs::path(v);
         p.mqtt_detail = "--mqtt-tls-ca";
         return error;
       }},
      {"mqtt-discovery", "PREFIX|off",
       "retained discovery configs for a home-automation hub under PREFIX (default homeassistant)",
       [](Parse& p, std::string_view v) {
         // This test has to come first, because off would also pass as a valid topic prefix.
         // Turning discovery off is stored as an empty prefix, which cannot arise otherwise since
         // ValidTopicPrefix refuses an empty value.
         if (v == "off") {
           p.options.mqtt.discovery_prefix.clear();
         } else if (ValidTopicPrefix(v)) {
           p.options.mqtt.discovery_prefix = std::string(v);
         } else {
           return Quoted("mqtt-discovery", v) + ": a topic prefix holds no +, # or empty level";
         }
         p.mqtt_detail = "--mqtt-discovery";
         return std::string();
       }},
      {"on-event", "COMMAND",
       "run COMMAND (no shell; quotes group words) for every event, its JSON on standard input",
       [](Parse& p, std::string_view v) {
         std::string error;
         // Splitting happens while the options are parsed, so a command that cannot be split is
         // refused here, with the splitter's own message after the quoted value.
         std::optional<std::vector<std::string>> words = integrations::SplitCommandWords(v, error);
         if (!words) return Quoted("on-event", v) + ": " + error;
         p.options.event_hook.command = std::move(*words);
         return std::string();
       }},
      {"on-event-jobs", "N", "at most N --on-event commands at once (1 to 64, default 4)",
       [](Parse& p, std::string_view v) {
         // The limit is also spelled out as 64 in the help and in the message below; a change of
         // kMaxEventJobs has to reach both.
         const auto jobs = ParseInt(v, 1, kMaxEventJobs);
         if (!jobs) return Quoted("on-event-jobs", v) + ": give a number from 1 to 64";
         p.options.event_hook.jobs = *jobs;
         p.hook_detail = "--on-event-jobs";
         return std::string();
       }},
      {"on-event-timeout", "SECONDS",
       "end an --on-event command still running after SECONDS (default 10)",
       [](Parse& p, std::string_view v) {
         const auto seconds = ParseSeconds(v);
         // ParseSeconds lets 0 through, so it is excluded here: 0.5 and 3600 pass, 0 and 3600.5 do
         // not.
         if (!seconds || *seconds <= 0.0 || *seconds > kMaxEventJobSeconds) {
           return Quoted("on-event-timeout", v) +
                  ": give seconds above 0 up to 3600, for example 10";
         }
         p.options.event_hook.time_limit_seconds = *seconds;
         p.hook_detail = "--on-event-timeout";
         return std::string();
       }},
      {"http", "[ADDR:]PORT",
       "serve the live web view there (default address 127.0.0.1; port 0: any free one)",
       [](Parse& p, std::string_view v) {
         // The result is assigned before it is tested, so a refused value also replaces the
         // address of an earlier --http.
         p.options.http = integrations::ParseWebAddress(v);
         if (p.options.http) return std::string();
         return Quoted("http", v) + ": give PORT, ADDR:PORT or [IPV6]:PORT, for example 8080";
       }},
      {"http-token-file", "FILE",
       "the web view serves only requests with the token in FILE's first line",
       [](Parse& p, std::string_view v) {
         std::string error = CheckInputFile("http-token-file", v);
         if (error.empty()) p.options.http_token_file = fs::path(v);
         return error;
       }},
  };
  return kOptions;
}

}  // namespace sonotrace::host::option_parsing
