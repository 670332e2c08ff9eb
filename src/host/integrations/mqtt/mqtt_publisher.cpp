#include "host/integrations/mqtt/mqtt_publisher.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <future>

#include "host/integrations/mqtt/mqtt_discovery.h"
#include "host/integrations/stderr_line.h"

namespace sonotrace::host::integrations {
namespace {

constexpr int kQos = 1;
constexpr int kKeepAliveSeconds = 30;
// The reconnect delay grows by a second per failed try, up to half a minute.
constexpr unsigned kReconnectFirstSeconds = 1;
constexpr unsigned kReconnectLongestSeconds = 30;
// Event messages handed to the library and not yet acknowledged (two per event with the
// hub's topic): a small window keeps what the library holds bounded.
constexpr std::size_t kInFlightMessages = 20;
// How long the end of a run waits for the library's thread after the disconnect.
constexpr std::chrono::seconds kLibraryThreadWait{2};

// The library is set up once per process, before the first client.
void InitialiseLibrary() {
  static const int once = [] { return mosquitto_lib_init(); }();
  (void)once;
}

}  // namespace

MqttPublisher::MqttPublisher(Options options, Say say)
    : options_(std::move(options)), say_(std::move(say)) {
  if (!say_) say_ = [](const std::string& line) { SayOnStderr(line); };
}

std::string MqttPublisher::Where() const {
  return "the MQTT broker " + options_.host + ":" + std::to_string(options_.port);
}

std::unique_ptr<MqttPublisher> MqttPublisher::Start(Options options, Say say, std::string& error) {
  InitialiseLibrary();
  std::unique_ptr<MqttPublisher> self(new MqttPublisher(std::move(options), std::move(say)));
  const Options& o = self->options_;
  // A persistent session: what the broker holds for us survives a broken connection.
  self->client_ = mosquitto_new(o.client_id.c_str(), /*clean_session=*/false, self.get());
  if (self->client_ == nullptr) {
    error = "--mqtt: cannot make an MQTT client: " + std::string(std::strerror(errno));
    return nullptr;
  }
  mosquitto* client = self->client_;
  mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  mosquitto_connect_callback_set(client, &MqttPublisher::HandleConnect);
  mosquitto_disconnect_callback_set(client, &MqttPublisher::HandleDisconnect);
  mosquitto_publish_callback_set(client, &MqttPublisher::HandlePublish);
  mosquitto_reconnect_delay_set(client, kReconnectFirstSeconds, kReconnectLongestSeconds,
                                /*reconnect_exponential_backoff=*/false);
  if (!o.user.empty() &&
      mosquitto_username_pw_set(client, o.user.c_str(),
                                o.password.empty() ? nullptr : o.password.c_str()) !=
          MOSQ_ERR_SUCCESS) {
    error = "--mqtt-user: the user name is not valid UTF-8";
    return nullptr;
  }
  if (o.tls_ca_file) {
    const int rc =
        mosquitto_tls_set(client, o.tls_ca_file->c_str(), nullptr, nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      error = "--mqtt-tls-ca=" + *o.tls_ca_file + ": " + mosquitto_strerror(rc);
      return nullptr;
    }
  }
  const std::string offline = "offline";
  mosquitto_will_set(client, o.topics.Status().c_str(), static_cast<int>(offline.size()),
                     offline.data(), kQos, /*retain=*/true);
  // The library's thread first: a connect it starts is retried until it succeeds, while one
  // that failed before the thread ran would never be tried again.
  if (mosquitto_loop_start(client) != MOSQ_ERR_SUCCESS) {
    error = "--mqtt: cannot start the MQTT client's thread";
    return nullptr;
  }
  const int rc = mosquitto_connect_async(client, o.host.c_str(), o.port, kKeepAliveSeconds);
  if (rc == MOSQ_ERR_INVAL || rc == MOSQ_ERR_EAI) {
    error = "--mqtt=" + o.host + ": " +
            (rc == MOSQ_ERR_EAI ? std::string("no such host") : mosquitto_strerror(rc));
    mosquitto_disconnect(client);
    mosquitto_loop_stop(client, /*force=*/false);
    return nullptr;
  }
  self->worker_ = std::thread([raw = self.get()] { raw->Work(); });
  return self;
}

MqttPublisher::~MqttPublisher() {
  Stop();
  if (client_ != nullptr) mosquitto_destroy(client_);
}

void MqttPublisher::HandleConnect(mosquitto* /*client*/, void* self, int code) {
  auto& me = *static_cast<MqttPublisher*>(self);
  {
    const std::lock_guard lock(me.mutex_);
    if (code == 0) {
      me.connected_ = true;
      me.fresh_connection_ = true;
      me.refused_code_ = 0;
      me.loss_said_ = false;
    } else if (code != me.refused_code_) {
      me.refused_code_ = code;
      const std::string who = me.options_.user.empty() ? "" : " of user " + me.options_.user;
      // 4 and 5: the user name or password is wrong, or the user may not connect.
      const std::string hint =
          code == 4 || code == 5 ? " (check --mqtt-user and the password)" : "";
      me.say_(me.Where() + " refused the connection" + who + ": " + mosquitto_connack_string(code) +
              hint);
    }
  }
  me.wake_.notify_one();
}

void MqttPublisher::HandleDisconnect(mosquitto* /*client*/, void* self, int code) {
  auto& me = *static_cast<MqttPublisher*>(self);
  {
    const std::lock_guard lock(me.mutex_);
    const bool was = me.connected_;
    me.connected_ = false;
    // Said once until the next connection: a broker away for an hour is one line.
    // A refused login has said why already.
    if (code != 0 && !me.loss_said_ && !me.stopping_ && me.refused_code_ == 0) {
      me.loss_said_ = true;
      me.say_((was ? "lost " : "cannot reach ") + me.Where() +
              "; events wait and the connection is tried again");
    }
  }
  me.wake_.notify_one();
}

void MqttPublisher::HandlePublish(mosquitto* /*client*/, void* self, int mid) {
  auto& me = *static_cast<MqttPublisher*>(self);
  {
    const std::lock_guard lock(me.mutex_);
    me.in_flight_.erase(mid);
  }
  me.wake_.notify_one();
}

void MqttPublisher::OnEvent(const ListenerEvent& event) {
  {
    const std::lock_guard lock(mutex_);
    if (stopped_) return;
    if (queue_.size() >= options_.queue_events) {
      ++dropped_;
    } else {
      queue_.push_back(event);
    }
  }
  wake_.notify_one();
}

void MqttPublisher::OnState(const ListenerState& state) {
  {
    const std::lock_guard lock(mutex_);
    state_ = state;
    state_changed_ = true;
  }
  wake_.notify_one();
}

uint64_t MqttPublisher::dropped() const {
  const std::lock_guard lock(mutex_);
  return dropped_;
}

bool MqttPublisher::Publish(const std::string& topic, const std::string& payload, bool retain,
                            int* mid) {
  const int rc = mosquitto_publish(client_, mid, topic.c_str(), static_cast<int>(payload.size()),
                                   payload.data(), kQos, retain);
  // A QoS 1 message published just as the connection broke is kept by the library and sent
  // on the next connection: it is on its way, not lost.
  return rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN;
}

void MqttPublisher::PublishState() {
  if (!state_) return;
  nlohmann::ordered_json record = ToJson(*state_);
  record["mqtt_dropped_events"] = dropped_;
  Publish(options_.topics.State(), record.dump(), /*retain=*/true, nullptr);
}

void MqttPublisher::PublishDiscovery() {
  if (options_.discovery_prefix.empty() || !state_) return;
  for (const RetainedMessage& message :
       DiscoveryConfigs(options_.discovery_prefix, options_.topics, options_.host_name,
                        state_->patterns, state_->remarks, configured_)) {
    Publish(message.topic, message.payload, /*retain=*/true, nullptr);
  }
  configured_ = state_->patterns;
}

void MqttPublisher::Work() {
  std::unique_lock lock(mutex_);
  auto next_state = std::chrono::steady_clock::now() + options_.state_interval;
  std::optional<std::chrono::steady_clock::time_point> stop_by;
  for (;;) {
    if (stopping_ && !stop_by) {
      // A broker that refuses the login will not take the queue in the next seconds.
      const bool refused = refused_code_ != 0 && !connected_;
      stop_by = std::chrono::steady_clock::now() +
                (refused ? std::chrono::milliseconds(0) : options_.stop_wait);
    }
    if (dropped_ > 0 && !drop_said_) {
      drop_said_ = true;
      state_changed_ = true;  // the state carries the count
      say_("--mqtt: the queue of " + std::to_string(options_.queue_events) +
           " events is full; later events are dropped until the broker takes them");
    }
    if (connected_) {
      if (fresh_connection_) {
        fresh_connection_ = false;
        Publish(options_.topics.Status(), "online", /*retain=*/true, nullptr);
        configured_.clear();
        PublishDiscovery();
        state_changed_ = true;
      }
      if (state_changed_ || std::chrono::steady_clock::now() >= next_state) {
        if (state_ && (configured_ != state_->patterns)) PublishDiscovery();
        PublishState();
        state_changed_ = false;
        next_state = std::chrono::steady_clock::now() + options_.state_interval;
      }
      while (!queue_.empty() && in_flight_.size() + 2 <= kInFlightMessages) {
        const ListenerEvent event = std::move(queue_.front());
        queue_.pop_front();
        nlohmann::ordered_json record = ToJson(event);
        int mid = 0;
        if (Publish(options_.topics.Event(), record.dump(), false, &mid)) in_flight_.insert(mid);
        if (!options_.discovery_prefix.empty()) {
          record["event_type"] = kHeardEventType;
          if (Publish(options_.topics.Pattern(event.event.pattern), record.dump(), false, &mid)) {
            in_flight_.insert(mid);
          }
        }
      }
    }
    if (stopping_ &&
        ((queue_.empty() && in_flight_.empty()) || std::chrono::steady_clock::now() >= *stop_by)) {
      break;
    }
    const auto until = stop_by ? std::min(*stop_by, next_state) : next_state;
    wake_.wait_until(lock, until);
  }
  // A clean stop: the retained status says so, and the broker keeps the will to itself.
  const std::size_t per_event = options_.discovery_prefix.empty() ? 1 : 2;
  const std::size_t undelivered = queue_.size() + (in_flight_.size() + per_event - 1) / per_event;
  if (connected_) {
    int mid = 0;
    Publish(options_.topics.Status(), "offline", /*retain=*/true, &mid);
    in_flight_.insert(mid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    wake_.wait_until(lock, deadline, [&] { return !in_flight_.contains(mid) || !connected_; });
  }
  const uint64_t dropped = dropped_;
  lock.unlock();  // the library may call back while it disconnects
  // Also without a connection: it ends the library's reconnecting, so that its thread ends
  // by itself (cancelling it could leave a name lookup half done).
  mosquitto_disconnect(client_);
  if (undelivered > 0) {
    say_("--mqtt: " + std::to_string(undelivered) +
         (undelivered == 1 ? " event was" : " events were") + " not delivered to " + Where() +
         " before the end");
  }
  if (dropped > 0) {
    say_("--mqtt: " + std::to_string(dropped) + " events were dropped: the queue of " +
         std::to_string(options_.queue_events) + " was full");
  }
}

void MqttPublisher::Stop() {
  {
    const std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    stopping_ = true;
  }
  wake_.notify_one();
  if (!worker_.joinable()) return;  // never started
  worker_.join();
  // The library's thread ends by itself after the disconnect, unless it is inside a connect
  // to a host that does not answer, which can take minutes: the run does not wait for that.
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> done = ended->get_future();
  std::thread([client = client_, ended] {
    mosquitto_loop_stop(client, /*force=*/false);
    ended->set_value();
  }).detach();
  if (done.wait_for(kLibraryThreadWait) == std::future_status::ready) return;
  // Left to the end of the process: it must never call back into this object again.
  mosquitto_connect_callback_set(client_, nullptr);
  mosquitto_disconnect_callback_set(client_, nullptr);
  mosquitto_publish_callback_set(client_, nullptr);
  client_ = nullptr;
}

}  // namespace sonotrace::host::integrations
