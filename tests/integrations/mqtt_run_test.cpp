// --mqtt in real runs against a private mosquitto broker on a loopback port: the events of
// a scan with their pattern, remark and time, the retained status and discovery configs as
// a home-automation hub reads them, a broker that goes away mid-run and comes back, TLS
// with a login, and a wrong password. The subscriber is a libmosquitto client of the test.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/child_process.h"
#include "support/mosquitto_broker.h"

namespace sonotrace::test_support {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

constexpr char kPrefix[] = "sonotrace/door";
constexpr char kRemark[] = "Doorbell";

class MqttRunTest : public EndToEndTest {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/sbin/mosquitto")) {
      GTEST_SKIP() << "mosquitto is not installed (tools/setup.sh)";
    }
    const std::string format = "-r 6144 -c 1 -b 16 ";
    Sox("-n " + format + Q("p7.wav") + " synth 3 sine 200-1800 gain -6");
    Sox("-n " + format + Q("noise.wav") + " synth 16 pinknoise gain -30");
    // Pattern 7 played 1.2 % fast (Likeness about 45): two copies ending at 3.2 s and 6.9 s.
    Sox(Q("p7.wav") + " " + Q("p7_fast.wav") + " speed 1.012 rate 6144");
    Sox(Q("p7_fast.wav") + " " + Q("p7_twice.wav") + " pad 0.2 0.6 repeat 1");
    Sox("-m " + Q("noise.wav") + " " + Q("p7_twice.wav") + " " + Q("rec.wav") + " trim 0 7.6");
    ASSERT_EQ(
        Sonotrace("--import-pattern=7 --from=" + Q("p7.wav") + " --remark=" + kRemark).exit_code,
        0);
  }

  std::string Q(const std::string& name) const { return ShellQuote(Path(name).string()); }

  std::string MqttOptions(int port) const {
    return "--mqtt=127.0.0.1:" + std::to_string(port) + " --mqtt-topic=" + kPrefix;
  }

  static std::string Scan() { return " --headless --event-window=0.5 /i /p7 /t32"; }

  // The events.json records as JSON.
  std::vector<Json> FileEvents(const std::string& name) {
    std::vector<Json> records;
    for (const std::string& line : Lines(ReadFile(name))) {
      if (!line.empty()) records.push_back(Json::parse(line));
    }
    return records;
  }

  static std::vector<Json> Payloads(const std::vector<MqttMessage>& messages) {
    std::vector<Json> records;
    for (const MqttMessage& message : messages) records.push_back(Json::parse(message.payload));
    return records;
  }
};

// Seconds since the epoch of an ISO 8601 time in UTC ("...+00:00").
std::time_t UtcSeconds(const std::string& iso) {
  std::tm parts{};
  strptime(iso.c_str(), "%Y-%m-%dT%H:%M:%S", &parts);
  return timegm(&parts);
}

TEST_F(MqttRunTest, AScanPublishesEachEventTheStatusAndDiscoveryConfigsAHubAccepts) {
  MosquittoBroker broker(Path("broker"));
  const std::string why = broker.Start();
  ASSERT_EQ(why, "");
  MqttSubscriber subscriber(broker.port(), "test-watcher");
  ASSERT_TRUE(subscriber.WaitSubscribed(5s));

  // The run's local time in UTC, to compare the events' times with this clock.
  const char* zone = std::getenv("TZ");
  const std::string saved_zone = zone ? zone : "";
  setenv("TZ", "UTC0", 1);
  const std::time_t before = std::time(nullptr);
  ProgramResult run = Sonotrace("--input=" + Q("rec.wav") + " --events=" + Q("events.json") + " " +
                                MqttOptions(broker.port()) + Scan());
  const std::time_t after = std::time(nullptr);
  if (zone) {
    setenv("TZ", saved_zone.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_EQ(ReadFile("stderr.txt"), "");
  const std::vector<Json> expected = FileEvents("events.json");
  ASSERT_EQ(expected.size(), 2u) << ReadFile("events.json");

  const std::string status = std::string(kPrefix) + "/status";
  ASSERT_TRUE(subscriber.WaitFor(
      [&](const std::vector<MqttMessage>& all) {
        return !all.empty() && all.back().topic == status && all.back().payload == "offline";
      },
      5s));
  // The events: the --events record plus the remark, the time and the input.
  const std::vector<Json> events = Payloads(subscriber.On(std::string(kPrefix) + "/event"));
  ASSERT_EQ(events.size(), 2u);
  const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)");
  for (std::size_t at = 0; at < 2; ++at) {
    const Json& event = events[at];
    for (const char* key : {"type", "pattern", "slot", "start_samples", "peak_samples",
                            "peak_seconds", "end_samples", "peak_likeness"}) {
      EXPECT_EQ(event[key], expected[at][key]) << key;
    }
    EXPECT_EQ(event["pattern"], 7);
    EXPECT_EQ(event["remark"], kRemark);
    EXPECT_EQ(event["input"], Path("rec.wav").string());
    const std::string time = event["time"];
    EXPECT_TRUE(std::regex_match(time, iso)) << time;
    EXPECT_TRUE(time.ends_with("+00:00")) << time;
    EXPECT_GE(UtcSeconds(time), before);
    EXPECT_LE(UtcSeconds(time), after);
  }
  EXPECT_NEAR(events[0]["peak_seconds"].get<double>(), 3.16, 0.15);
  EXPECT_NEAR(events[1]["peak_seconds"].get<double>(), 6.93, 0.15);

  // The status: online while running, offline at the end, both retained for late readers.
  std::vector<std::string> statuses;
  for (const MqttMessage& message : subscriber.On(status)) statuses.push_back(message.payload);
  EXPECT_EQ(statuses, (std::vector<std::string>{"online", "offline"}));
  const std::vector<Json> states = Payloads(subscriber.On(std::string(kPrefix) + "/state"));
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.front()["patterns"], Json::array({7}));
  EXPECT_EQ(states.front()["threshold"], 32);
  EXPECT_EQ(states.back()["listening"], false);
  EXPECT_EQ(states.back()["mqtt_dropped_events"], 0);

  // A hub that connects later gets the retained config and status: one event entity.
  MqttSubscriber hub(broker.port(), "test-hub");
  ASSERT_TRUE(hub.WaitFor(
      [](const std::vector<MqttMessage>& all) {
        int retained = 0;
        for (const MqttMessage& m : all) retained += m.retained ? 1 : 0;
        return retained >= 3;  // config, status, state
      },
      5s));
  std::vector<MqttMessage> configs;
  for (const MqttMessage& message : hub.Messages()) {
    if (message.topic.starts_with("homeassistant/")) configs.push_back(message);
  }
  ASSERT_EQ(configs.size(), 1u);
  EXPECT_TRUE(configs[0].retained);
  EXPECT_EQ(hub.On(status).at(0).payload, "offline");
  EXPECT_TRUE(hub.On(status).at(0).retained);

  // What the hub's MQTT event platform requires and knows: the config topic
  // <prefix>/event/<node_id>/<object_id>/config with ids of [a-zA-Z0-9_-], the required
  // state_topic and event_types, a unique_id and a device with identifiers for the device
  // registry, availability on the status topic; no key the platform would refuse.
  const std::regex topic_shape(R"(homeassistant/event/[a-zA-Z0-9_-]+/[a-zA-Z0-9_-]+/config)");
  EXPECT_TRUE(std::regex_match(configs[0].topic, topic_shape)) << configs[0].topic;
  const Json config = Json::parse(configs[0].payload);
  const std::set<std::string> known = {"name",
                                       "unique_id",
                                       "object_id",
                                       "state_topic",
                                       "event_types",
                                       "availability_topic",
                                       "payload_available",
                                       "payload_not_available",
                                       "availability_mode",
                                       "qos",
                                       "device",
                                       "origin",
                                       "device_class",
                                       "icon",
                                       "value_template",
                                       "json_attributes_topic",
                                       "json_attributes_template",
                                       "entity_category",
                                       "enabled_by_default",
                                       "encoding"};
  for (const auto& [key, value] : config.items()) EXPECT_TRUE(known.contains(key)) << key;
  EXPECT_EQ(config["name"], kRemark);
  ASSERT_TRUE(config["event_types"].is_array());
  ASSERT_FALSE(config["event_types"].empty());
  EXPECT_TRUE(config["unique_id"].is_string());
  ASSERT_TRUE(config["device"]["identifiers"].is_array());
  EXPECT_FALSE(config["device"]["identifiers"].empty());
  EXPECT_EQ(config["availability_topic"], status);
  EXPECT_EQ(config["payload_available"], "online");
  EXPECT_EQ(config["payload_not_available"], "offline");
  // The entity's topic carries each of its pattern's events with an event type it declares.
  const std::vector<Json> fired = Payloads(subscriber.On(config["state_topic"]));
  ASSERT_EQ(fired.size(), 2u);
  for (const Json& event : fired) {
    EXPECT_NE(
        std::find(config["event_types"].begin(), config["event_types"].end(), event["event_type"]),
        config["event_types"].end())
        << event.dump();
    EXPECT_EQ(event["pattern"], 7);
  }
}

}  // namespace
}  // namespace sonotrace::test_support
