/*
 * Runs a real mosquitto process and a libmosquitto client against it. Start writes the
 * configuration, launches the child and polls the port until a connection succeeds. The subscriber
 * works from two sides: the library's network thread enters through the static Handle functions,
 * and the test's thread waits or copies. They share messages_ and subscribed_ under mutex_, and
 * changed_ wakes the waiters after an update.
 */
#include "support/mosquitto_broker.h"

#include <arpa/inet.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

namespace sonotrace::test_support {
namespace {

// A port nobody listens on now (the kernel's pick for a socket bound to port 0).
int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

MosquittoBroker::MosquittoBroker(std::filesystem::path folder, std::string extra)
    : folder_(std::move(folder)), extra_(std::move(extra)) {}

std::string MosquittoBroker::Start() {
  const std::filesystem::path program = "/usr/sbin/mosquitto";
  if (!std::filesystem::exists(program)) return "mosquitto is not installed (tools/setup.sh)";
  // Chosen on the first start only: a restart must listen on the same port, or a subscriber could
  // not reconnect to it.
  if (port_ == 0) port_ = FreeLoopbackPort();
  std::filesystem::create_directories(folder_);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // child reads it. A non-empty extra_ replaces the anonymous access line and so has to bring its
  // own access rules.
  std::ofstream(folder_ / "mosquitto.conf")
      << "listener " << port_ << " 127.0.0.1\n"
      << "persistence true\npersistence_location " << (folder_ / "").string() << "\n"
      << "log_dest file " << (folder_ / "broker.log").string() << "\n"
      << "log_type all\n"
      // As root the broker would become the user "mosquitto", who cannot use this folder.
      << (::geteuid() == 0 ? "user root\n" : "")
      << (extra_.empty() ? "allow_anonymous true\n" : extra_);
  if (!child_.Start({program.string(), "-c", (folder_ / "mosquitto.conf").string()},
                    EnvironmentWith({}), folder_ / "stdout.txt", folder_ / "stderr.txt")) {
    return "mosquitto cannot be started";
  }
  // Wait doubles as the pause between probes: 250 times 20 ms gives the broker about 5 seconds. It
  // returns true once the child has ended, and then further probes are pointless.
  for (int attempt = 0; attempt < 250; ++attempt) {
    if (Accepts(port_)) return {};
    if (child_.Wait(std::chrono::milliseconds(20))) break;
  }
  return "mosquitto does not listen on port " + std::to_string(port_) + ": " + Log();
}

void MosquittoBroker::Stop() {
  if (!child_.running()) return;
  child_.Signal(SIGTERM);
  if (!child_.Wait(std::chrono::seconds(5))) child_.Kill();
}

std::string MosquittoBroker::Log() const {
  std::ifstream in(folder_ / "broker.log");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

MqttSubscriber::MqttSubscriber(int port, std::string client_id, Login login) {
  // The callbacks and login are set before the loop starts, because from then on the library's
  // thread may call back. `this` is what the handlers receive as `self`.
  mosquitto_lib_init();
  client_ = mosquitto_new(client_id.c_str(), /*clean_session=*/false, this);
  mosquitto_connect_callback_set(client_, &MqttSubscriber::HandleConnect);
  mosquitto_subscribe_callback_set(client_, &MqttSubscriber::HandleSubscribe);
  mosquitto_message_callback_set(client_, &MqttSubscriber::HandleMessage);
  mosquitto_reconnect_delay_set(client_, 1, 1, false);
  if (!login.user.empty()) {
    mosquitto_username_pw_set(client_, login.user.c_str(), login.password.c_str());
  }
  if (!login.ca_file.empty()) {
    mosquitto_tls_set(client_, login.ca_file.c_str(), nullptr, nullptr, nullptr, nullptr);
  }
  mosquitto_connect_async(client_, "127.0.0.1", port, 10);
  mosquitto_loop_start(client_);
}

MqttSubscriber::~MqttSubscriber() {
  // The order matters: without force, loop_stop waits for the thread to finish, which the
  // disconnect brings about. Only then may the client and the members used by the handlers go.
  mosquitto_disconnect(client_);
  mosquitto_loop_stop(client_, /*force=*/false);
  mosquitto_destroy(client_);
}

void MqttSubscriber::HandleConnect(mosquitto* client, void* /*self*/, int code) {
  // Subscribes on every accepted connection, thus after a reconnect too.
  if (code == 0) mosquitto_subscribe(client, nullptr, "#", 1);
}

void MqttSubscriber::HandleSubscribe(mosquitto* /*client*/, void* self, int /*mid*/, int /*count*/,
                                     const int* /*qos*/) {
  auto& me = *static_cast<MqttSubscriber*>(self);
  const std::lock_guard lock(me.mutex_);
  // Never reset, so WaitSubscribed stays true while the broker is away.
  me.subscribed_ = true;
  me.changed_.notify_all();
}

void MqttSubscriber::HandleMessage(mosquitto* /*client*/, void* self, const mosquitto_message* m) {
  auto& me = *static_cast<MqttSubscriber*>(self);
  const std::lock_guard lock(me.mutex_);
  // Copies topic and payload, as the library frees the message after the callback. The explicit
  // length keeps zero bytes in the payload.
  me.messages_.push_back(
      {m->topic,
       std::string(static_cast<const char*>(m->payload), static_cast<std::size_t>(m->payloadlen)),
       m->retain});
  me.changed_.notify_all();
}

bool MqttSubscriber::WaitSubscribed(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return subscribed_; });
}

bool MqttSubscriber::WaitFor(const std::function<bool(const std::vector<MqttMessage>&)>& done,
                             std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // `done` is checked once before waiting, so earlier messages count. It runs with mutex_ held and
  // must not call Messages or On, which lock it again.
  return changed_.wait_for(lock, timeout, [&] { return done(messages_); });
}

std::vector<MqttMessage> MqttSubscriber::Messages() const {
  const std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<MqttMessage> MqttSubscriber::On(const std::string& topic) const {
  std::vector<MqttMessage> found;
  for (const MqttMessage& message : Messages()) {
    if (message.topic == topic) found.push_back(message);
  }
  return found;
}

}  // namespace sonotrace::test_support
