/*
 * Builds, without sending them, the retained messages that announce the compared patterns to the
 * hub. The first pass makes one config per distinct pattern, the second an empty payload for each
 * earlier pattern that is gone. Both take their topic from ConfigTopic, because a removal works
 * only on the very topic the config was retained under.
 */
#include "host/integrations/mqtt/mqtt_discovery.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "host/cli/build_info.h"
#include "host/cli/host_options.h"

namespace sonotrace::host::integrations {
namespace {

// With prefix "hub", instance id "lab" and pattern 7 this gives "hub/event/lab/pattern_7/config".
std::string ConfigTopic(const std::string& discovery_prefix, const MqttTopics& topics,
                        int pattern) {
  return discovery_prefix + "/event/" + topics.InstanceId() + "/pattern_" +
         std::to_string(pattern) + "/config";
}

}  // namespace

std::vector<RetainedMessage> DiscoveryConfigs(const std::string& discovery_prefix,
                                              const MqttTopics& topics,
                                              const std::string& host_name,
                                              const std::vector<int>& patterns,
                                              const std::vector<std::string>& remarks,
                                              const std::vector<int>& previous) {
  std::vector<RetainedMessage> messages;
  const std::string id = topics.InstanceId();
  const std::string version(BuildVersion());
  nlohmann::ordered_json device;
  device["identifiers"] = nlohmann::ordered_json::array({id});
  device["name"] = "sonotrace " + topics.prefix;
  device["model"] = "sonotrace listener on " + host_name;
  device["sw_version"] = version;
  for (std::size_t at = 0; at < patterns.size(); ++at) {
    const int pattern = patterns[at];
    // Searches only the slots before this one. For patterns 3, 5, 3 the last is skipped, so the
    // entity keeps the remark of the first slot.
    if (std::find(patterns.begin(), patterns.begin() + static_cast<std::ptrdiff_t>(at), pattern) !=
        patterns.begin() + static_cast<std::ptrdiff_t>(at)) {
      continue;  // a pattern compared in two slots is one entity
    }
    const std::string remark = at < remarks.size() ? remarks[at] : "";
    nlohmann::ordered_json config;
    config["name"] = remark.empty() ? "Pattern " + std::to_string(pattern) : remark;
    // Built from the number, not the remark, so the id stays the same when the remark is edited.
    config["unique_id"] = id + "_pattern_" + std::to_string(pattern);
    config["state_topic"] = topics.Pattern(pattern);
    config["event_types"] = nlohmann::ordered_json::array({kHeardEventType});
    config["availability_topic"] = topics.Status();
    // These two words must match what MqttPublisher sends to the status topic, its will included.
    config["payload_available"] = "online";
    config["payload_not_available"] = "offline";
    config["qos"] = 1;
    config["device"] = device;
    config["origin"] = {{"name", "sonotrace"}, {"sw_version", version}};
    messages.push_back({ConfigTopic(discovery_prefix, topics, pattern), config.dump()});
  }
  // With 3 and 5 before and 5 and 9 now, only 3 gets an empty payload.
  for (const int gone : previous) {
    if (std::find(patterns.begin(), patterns.end(), gone) == patterns.end()) {
      messages.push_back({ConfigTopic(discovery_prefix, topics, gone), ""});
    }
  }
  return messages;
}

}  // namespace sonotrace::host::integrations
