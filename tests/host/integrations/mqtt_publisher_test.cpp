// The publisher on its own against a private broker that is not there at first: events
// wait in the bounded queue, what does not fit is dropped, counted in the state and said,
// and the rest arrives once the broker is up; the state is published again on its interval.
#include "host/integrations/mqtt/mqtt_publisher.h"

#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/mosquitto_broker.h"
#include "support/test_machine.h"

namespace sonotrace::host::integrations {
namespace {

using namespace std::chrono_literals;
using test_support::MosquittoBroker;
using test_support::MqttMessage;
using test_support::MqttSubscriber;

TEST(MqttPublisherTest, EventsWaitForALateBrokerAndAFullQueueIsCountedInTheStateAndSaid) {
  if (!std::filesystem::exists("/usr/sbin/mosquitto")) {
    GTEST_SKIP() << "mosquitto is not installed (tools/setup.sh)";
  }
  test_support::TempDirectory folder;
  MosquittoBroker broker(folder.path() / "broker");
  ASSERT_EQ(broker.Start(), "");  // to learn its port; it goes before the publisher starts
  broker.Stop();

  std::mutex mutex;
  std::vector<std::string> said;
  MqttPublisher::Options options;
  options.host = "127.0.0.1";
  options.port = broker.port();
  options.topics.prefix = "test/late";
  options.client_id = "test_late";
  options.discovery_prefix = "";
  options.host_name = "bench";
  options.queue_events = 3;
  options.state_interval = 300ms;
  std::string error;
  std::unique_ptr<MqttPublisher> publisher = MqttPublisher::Start(
      options,
      [&](const std::string& line) {
        const std::lock_guard lock(mutex);
        said.push_back(line);
      },
      error);
  ASSERT_TRUE(publisher) << error;
  ListenerState state;
  state.listening = true;
  state.source = "line";
  state.patterns = {4};
  state.remarks = {"Kettle"};
  publisher->OnState(state);
  for (int n = 0; n < 5; ++n) {
    ListenerEvent event;
    event.event.pattern = 4;
    event.event.peak_samples = 255 + 256 * n;
    event.remark = "Kettle";
    publisher->OnEvent(event);
  }
  EXPECT_EQ(publisher->dropped(), 2u);

  ASSERT_EQ(broker.Start(), "");
  MqttSubscriber subscriber(broker.port(), "test-watcher");
  ASSERT_TRUE(subscriber.WaitFor(
      [](const std::vector<MqttMessage>& all) {
        int events = 0;
        int states = 0;
        for (const MqttMessage& m : all) {
          events += m.topic == "test/late/event" ? 1 : 0;
          states += m.topic == "test/late/state" ? 1 : 0;
        }
        return events == 3 && states >= 3;  // the state again and again on its interval
      },
      10s));
  const std::vector<MqttMessage> events = subscriber.On("test/late/event");
  for (std::size_t at = 0; at < events.size(); ++at) {
    EXPECT_EQ(nlohmann::json::parse(events[at].payload)["peak_samples"], 255 + 256 * at);
  }
  const nlohmann::json last =
      nlohmann::json::parse(subscriber.On("test/late/state").back().payload);
  EXPECT_EQ(last["mqtt_dropped_events"], 2);
  EXPECT_EQ(last["patterns"], nlohmann::json::array({4}));
  publisher->Stop();
  EXPECT_TRUE(subscriber.WaitFor(
      [](const std::vector<MqttMessage>& all) {
        return !all.empty() && all.back().topic == "test/late/status" &&
               all.back().payload == "offline";
      },
      5s));
  const std::lock_guard lock(mutex);
  const auto has = [&](const std::string& part) {
    return std::any_of(said.begin(), said.end(),
                       [&](const std::string& line) { return line.find(part) != line.npos; });
  };
  EXPECT_TRUE(has("cannot reach the MQTT broker 127.0.0.1:"));
  EXPECT_TRUE(has("the queue of 3 events is full"));
  EXPECT_TRUE(has("2 events were dropped"));
}

}  // namespace
}  // namespace sonotrace::host::integrations
