// The topics one instance publishes under its prefix, and the names that tell instances
// apart on one broker (its client id, the hub's device and entity ids).
#pragma once

#include <string>

namespace sonotrace::host::integrations {

struct MqttTopics {
  std::string prefix;  // "sonotrace/door"

  std::string Event() const { return prefix + "/event"; }    // every event
  std::string Status() const { return prefix + "/status"; }  // "online" / "offline"
  std::string State() const { return prefix + "/state"; }    // the run's state record
  // One pattern's events, with the "event_type" the hub's event entity reads.
  std::string Pattern(int number) const { return prefix + "/pattern/" + std::to_string(number); }

  // The prefix as an id: what is not a letter, digit, '_' or '-' becomes '_'
  // ("sonotrace/door" gives "sonotrace_door"). Prefixes differ between instances on one
  // broker (their topics would mix otherwise), so the id names the instance.
  std::string InstanceId() const {
    std::string id;
    for (const char c : prefix) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '_' || c == '-';
      id.push_back(plain ? c : '_');
    }
    return id;
  }
};

}  // namespace sonotrace::host::integrations
