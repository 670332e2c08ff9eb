// The retained configs that make a home-automation hub (Home Assistant's MQTT discovery)
// show one device for the instance and one event entity per compared pattern, named by its
// remark: the entity fires with event type "heard" whenever the pattern's event arrives on
// its topic, and goes unavailable when the instance's status is "offline".
#pragma once

#include <string>
#include <vector>

#include "host/integrations/mqtt/mqtt_topics.h"

namespace sonotrace::host::integrations {

struct RetainedMessage {
  std::string topic;
  std::string payload;  // empty: the retained message is removed
};

inline constexpr char kHeardEventType[] = "heard";

// The config of each pattern in `patterns` (with `remarks` in the same order), and an empty
// payload for each pattern of `previous` no longer compared, which removes its entity.
std::vector<RetainedMessage> DiscoveryConfigs(const std::string& discovery_prefix,
                                              const MqttTopics& topics,
                                              const std::string& host_name,
                                              const std::vector<int>& patterns,
                                              const std::vector<std::string>& remarks,
                                              const std::vector<int>& previous);

}  // namespace sonotrace::host::integrations
