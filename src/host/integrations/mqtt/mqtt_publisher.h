// --mqtt: every event, the run's state and the hub's discovery configs published to a
// broker through libmosquitto. The library's thread keeps the connection (reconnecting with
// a growing delay) and a thread of our own publishes, so a broker that is slow, down or gone
// never holds the comparison: events wait in a bounded queue and are published once the
// broker is back. The session is persistent and events go with QoS 1, so one the broker had
// not acknowledged when the connection broke is sent again on the next connection, never
// dropped; "offline" is the broker's last will and the retained status after a clean stop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/integrations/listener_feed.h"
#include "host/integrations/mqtt/mqtt_topics.h"

struct mosquitto;

namespace sonotrace::host::integrations {

class MqttPublisher final : public ListenerSink {
 public:
  // Events waiting for the broker (published or not yet acknowledged); more are dropped and
  // counted.
  static constexpr std::size_t kQueueEvents = 1024;

  struct Options {
    std::string host;
    int port = 1883;
    MqttTopics topics;
    std::string client_id;
    std::string user;      // empty: no login
    std::string password;  // kept in memory only, never said
    std::optional<std::string> tls_ca_file;
    std::string discovery_prefix;  // empty: no discovery configs
    std::string host_name;
    std::size_t queue_events = kQueueEvents;
    std::chrono::milliseconds state_interval{60'000};
    std::chrono::milliseconds stop_wait{5'000};  // at the end, for the queue to be delivered
  };
  using Say = std::function<void(const std::string& line)>;

  // Connects in the background; nothing with `error` (one line) when the client cannot be
  // set up (a bad CA file, no such host).
  static std::unique_ptr<MqttPublisher> Start(Options options, Say say, std::string& error);
  ~MqttPublisher() override;
  MqttPublisher(const MqttPublisher&) = delete;
  MqttPublisher& operator=(const MqttPublisher&) = delete;

  void OnEvent(const ListenerEvent& event) override;
  void OnState(const ListenerState& state) override;
  // Delivers what waits (up to stop_wait), publishes "offline" and disconnects.
  void Stop();

  uint64_t dropped() const;

 private:
  MqttPublisher(Options options, Say say);
  static void HandleConnect(mosquitto* client, void* self, int code);
  static void HandleDisconnect(mosquitto* client, void* self, int code);
  static void HandlePublish(mosquitto* client, void* self, int mid);
  void Work();
  // With the lock held; false when the library refused the message outright.
  bool Publish(const std::string& topic, const std::string& payload, bool retain, int* mid);
  void PublishState();
  void PublishDiscovery();
  std::string Where() const;

  Options options_;
  Say say_;
  mosquitto* client_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<ListenerEvent> queue_;
  std::set<int> in_flight_;  // message ids of events the broker has not acknowledged
  uint64_t dropped_ = 0;
  bool drop_said_ = false;
  bool connected_ = false;
  bool fresh_connection_ = false;  // connected, and the status and configs not yet sent
  int refused_code_ = 0;           // the last refusal said, so that a retry says it once
  bool loss_said_ = false;
  std::optional<ListenerState> state_;
  bool state_changed_ = false;
  std::vector<int> configured_;  // the patterns whose discovery configs were published
  bool stopping_ = false;
  bool stopped_ = false;
  std::thread worker_;
};

}  // namespace sonotrace::host::integrations
