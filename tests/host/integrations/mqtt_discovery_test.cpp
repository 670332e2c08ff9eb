// The discovery configs when the compared patterns change: one entity per pattern even when
// two Slots compare it, a pattern without a remark named by its number, and an empty
// retained payload for a pattern no longer compared, which removes its entity from the hub.
#include "host/integrations/mqtt/mqtt_discovery.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace sonotrace::host::integrations {
namespace {

TEST(MqttDiscoveryTest, OneEntityPerComparedPatternAndNoneForOnesNoLongerCompared) {
  const MqttTopics topics{"sonotrace/front door"};
  const std::vector<RetainedMessage> messages =
      DiscoveryConfigs("ha", topics, "pi", {7, 3, 7}, {"Звонок", "", "Звонок"}, {3, 9});
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].topic, "ha/event/sonotrace_front_door/pattern_7/config");
  EXPECT_EQ(messages[1].topic, "ha/event/sonotrace_front_door/pattern_3/config");
  EXPECT_EQ(messages[2].topic, "ha/event/sonotrace_front_door/pattern_9/config");
  EXPECT_EQ(messages[2].payload, "");  // removes pattern 9's entity

  const auto seven = nlohmann::json::parse(messages[0].payload);
  const auto three = nlohmann::json::parse(messages[1].payload);
  EXPECT_EQ(seven["name"], "Звонок");
  EXPECT_EQ(three["name"], "Pattern 3");
  EXPECT_EQ(seven["state_topic"], "sonotrace/front door/pattern/7");
  EXPECT_EQ(seven["availability_topic"], "sonotrace/front door/status");
  EXPECT_NE(seven["unique_id"], three["unique_id"]);
  EXPECT_EQ(seven["device"], three["device"]);  // one device for the instance
  EXPECT_EQ(seven["device"]["identifiers"], nlohmann::json::array({"sonotrace_front_door"}));
}

}  // namespace
}  // namespace sonotrace::host::integrations
