// A private mosquitto broker for the MQTT tests: its own folder (configuration, persistence,
// log), one listener on a free loopback port, started and stopped by the test (SIGTERM, so
// that it saves its sessions and a restart on the same port finds them), killed with the
// object; and a subscriber on it through libmosquitto that keeps every message it receives.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"

struct mosquitto;
struct mosquitto_message;

namespace sonotrace::test_support {

class MosquittoBroker {
 public:
  // `folder` is the broker's own; `extra` is added to its configuration (TLS, passwords).
  explicit MosquittoBroker(std::filesystem::path folder, std::string extra = "");
  ~MosquittoBroker() { Stop(); }

  // Empty when it listens; otherwise why not (no mosquitto installed, it did not start).
  std::string Start();
  // A clean stop; the port stays this broker's for a restart.
  void Stop();
  int port() const { return port_; }
  bool running() const { return child_.running(); }
  std::string Log() const;

 private:
  std::filesystem::path folder_;
  std::string extra_;
  int port_ = 0;
  ChildProcess child_;
};

struct MqttMessage {
  std::string topic;
  std::string payload;
  bool retained = false;
};

class MqttSubscriber {
 public:
  struct Login {
    std::string user;
    std::string password;
    std::string ca_file;  // empty: no TLS
  };
  // A persistent session named `client_id`, subscribed to everything; it reconnects every
  // half second while the broker is away.
  MqttSubscriber(int port, std::string client_id, Login login = {});
  ~MqttSubscriber();
  MqttSubscriber(const MqttSubscriber&) = delete;
  MqttSubscriber& operator=(const MqttSubscriber&) = delete;

  // Whether the subscription is in place within `timeout`.
  bool WaitSubscribed(std::chrono::milliseconds timeout);
  // Whether `done` holds for the messages so far within `timeout`.
  bool WaitFor(const std::function<bool(const std::vector<MqttMessage>&)>& done,
               std::chrono::milliseconds timeout);
  std::vector<MqttMessage> Messages() const;
  std::vector<MqttMessage> On(const std::string& topic) const;

 private:
  static void HandleConnect(mosquitto* client, void* self, int code);
  static void HandleSubscribe(mosquitto* client, void* self, int mid, int count, const int* qos);
  static void HandleMessage(mosquitto* client, void* self, const mosquitto_message* m);

  mosquitto* client_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<MqttMessage> messages_;
  bool subscribed_ = false;
};

}  // namespace sonotrace::test_support
