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
#include <set>
#include <sstream>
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

// "2027-01-02T19:41:59.123+01:00": digits where the shape has '9', the rest as it is.
bool IsIsoTime(const std::string& text) {
  const std::string shape = "9999-99-99T99:99:99.999+99:99";
  if (text.size() != shape.size()) return false;
  for (std::size_t at = 0; at < shape.size(); ++at) {
    const bool digit = text[at] >= '0' && text[at] <= '9';
    if (shape[at] == '9'   ? !digit
        : shape[at] == '+' ? text[at] != '+' && text[at] != '-'
                           : text[at] != shape[at]) {
      return false;
    }
  }
  return true;
}

// The hub's discovery topic of an entity: <prefix>/<component>/<node_id>/<object_id>/config,
// ids made of letters, digits, '_' and '-'.
bool IsEventConfigTopic(const std::string& topic, const std::string& prefix) {
  std::vector<std::string> levels;
  std::istringstream in(topic);
  for (std::string level; std::getline(in, level, '/');) levels.push_back(level);
  if (levels.size() != 5 || levels[0] != prefix || levels[1] != "event" || levels[4] != "config") {
    return false;
  }
  for (const std::string& id : {levels[2], levels[3]}) {
    if (id.empty() || id.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                           "0123456789_-") != std::string::npos) {
      return false;
    }
  }
  return true;
}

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
    EXPECT_TRUE(IsIsoTime(time)) << time;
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
  EXPECT_TRUE(IsEventConfigTopic(configs[0].topic, "homeassistant")) << configs[0].topic;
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

TEST_F(MqttRunTest, ABrokerGoneMidRunGetsEveryEventAfterItsReturnOnceAndTheComparisonNeverStalls) {
  MosquittoBroker broker(Path("broker"));
  ASSERT_EQ(broker.Start(), "");
  MqttSubscriber subscriber(broker.port(), "test-watcher");
  ASSERT_TRUE(subscriber.WaitSubscribed(5s));
  // The recording through a pipe in three pieces (the machine's time waits for the data, so
  // no sample is lost however busy the host is), each let through by the test: the first
  // second while the broker is there, up to 4.5 s (the first event, at 3.7 s) while it is
  // away, the rest (the second event) once it is back.
  const std::string rec = Q("rec.wav");
  constexpr int kHeaderBytes = 44;
  constexpr int kBytesPerSecond = 2 * kRateHz;
  const int first = kHeaderBytes + kBytesPerSecond;
  const int second = kHeaderBytes + kBytesPerSecond * 9 / 2 - first;
  const auto wait_for = [&](const std::string& flag) {
    return "; while [ ! -e " + Q(flag) + " ]; do sleep 0.05; done; ";
  };
  const std::string pieces = "(head -c " + std::to_string(first) + " " + rec + wait_for("away") +
                             "tail -c +" + std::to_string(first + 1) + " " + rec + " | head -c " +
                             std::to_string(second) + wait_for("back") + "tail -c +" +
                             std::to_string(first + second + 1) + " " + rec + ")";
  ChildProcess run;
  ASSERT_TRUE(run.Start({"/bin/sh", "-c",
                         pieces + " | exec " + SONOTRACE_BINARY + " --dir=" + Q("") +
                             " --input=/dev/stdin --events=" + Q("events.json") + " --likeness=" +
                             Q("paced.csv") + " " + MqttOptions(broker.port()) + Scan()},
                        EnvironmentWith({}), Path("stdout.txt"), Path("stderr.txt")));
  const std::string status = std::string(kPrefix) + "/status";
  ASSERT_TRUE(subscriber.WaitFor(
      [&](const std::vector<MqttMessage>& all) {
        return std::any_of(all.begin(), all.end(), [&](const MqttMessage& m) {
          return m.topic == status && m.payload == "online";
        });
      },
      10s));
  broker.Stop();
  std::ofstream(Path("away")) << "";
  // The first event decided (its record written) while the broker is away.
  for (int wait = 0; wait < 200 && FileEvents("events.json").empty(); ++wait) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(FileEvents("events.json").size(), 1u);
  EXPECT_TRUE(subscriber.On(std::string(kPrefix) + "/event").empty());
  ASSERT_EQ(broker.Start(), "");
  // The rest of the input once the program is back online (its retries wait longer each
  // time, so a busy host could otherwise end the run before the next one).
  EXPECT_TRUE(subscriber.WaitFor(
      [&](const std::vector<MqttMessage>& all) {
        return std::count_if(all.begin(), all.end(), [&](const MqttMessage& m) {
                 // Published now, not the retained copy a new subscription gets.
                 return m.topic == status && m.payload == "online" && !m.retained;
               }) >= 2;
      },
      40s));
  std::ofstream(Path("back")) << "";
  ASSERT_EQ(run.Wait(30s), std::optional<int>(0)) << ReadFile("stderr.txt");
  EXPECT_EQ(ReadFile("stderr.txt").rfind("sonotrace: lost the MQTT broker 127.0.0.1:", 0), 0u)
      << ReadFile("stderr.txt");

  const std::vector<Json> expected = FileEvents("events.json");
  ASSERT_EQ(expected.size(), 2u) << ReadFile("events.json");
  ASSERT_TRUE(subscriber.WaitFor(
      [&](const std::vector<MqttMessage>& all) {
        return !all.empty() && all.back().topic == status && all.back().payload == "offline";
      },
      10s))
      << broker.Log();
  const std::vector<Json> events = Payloads(subscriber.On(std::string(kPrefix) + "/event"));
  ASSERT_EQ(events.size(), 2u) << "each event once";
  for (std::size_t at = 0; at < 2; ++at) {
    EXPECT_EQ(events[at]["pattern"], expected[at]["pattern"]);
    EXPECT_EQ(events[at]["peak_samples"], expected[at]["peak_samples"]);
  }
  // The comparison never waited for the broker: every step as in a run without one.
  ASSERT_EQ(
      Sonotrace("--input=" + Q("rec.wav") + " --likeness=" + Q("plain.csv") + Scan()).exit_code, 0);
  EXPECT_FALSE(ReadFile("plain.csv").empty());
  EXPECT_EQ(ReadFile("paced.csv"), ReadFile("plain.csv"));
}

class MqttTlsTest : public MqttRunTest {
 protected:
  void SetUp() override {
    MqttRunTest::SetUp();
    if (IsSkipped()) return;
    if (!OnPath("openssl") || !OnPath("mosquitto_passwd")) {
      GTEST_SKIP() << "openssl or mosquitto_passwd is missing (tools/setup.sh)";
    }
    // A CA of the test's own and the broker's certificate for 127.0.0.1, signed by it.
    std::ofstream(Path("san.txt")) << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    for (const std::string& command :
         {"openssl req -x509" + key + " -keyout " + Q("ca.key") + " -out " + Q("ca.crt") +
              " -days 2 -subj /CN=sonotrace-test-ca",
          "openssl req" + key + " -keyout " + Q("server.key") + " -out " + Q("server.csr") +
              " -subj /CN=localhost",
          "openssl x509 -req -in " + Q("server.csr") + " -CA " + Q("ca.crt") + " -CAkey " +
              Q("ca.key") + " -CAcreateserial -days 2 -extfile " + Q("san.txt") + " -out " +
              Q("server.crt"),
          "mosquitto_passwd -c -b " + Q("passwords") + " listener " + kPassword}) {
      std::string output;
      ASSERT_EQ(RunCommand(command + " 2>&1", output), 0) << command << "\n" << output;
    }
    std::ofstream(Path("password.txt")) << kPassword << "\n";
    broker_.emplace(Path("broker"), "allow_anonymous false\npassword_file " +
                                        Path("passwords").string() + "\ncafile " +
                                        Path("ca.crt").string() + "\ncertfile " +
                                        Path("server.crt").string() + "\nkeyfile " +
                                        Path("server.key").string() + "\n");
    ASSERT_EQ(broker_->Start(), "");
  }

  std::string Login() const {
    return MqttOptions(broker_->port()) + " --mqtt-tls-ca=" + Q("ca.crt") + " --mqtt-user=listener";
  }

  static constexpr char kPassword[] = "s3cret-Pa55";
  std::optional<MosquittoBroker> broker_;
};

TEST_F(MqttTlsTest, EventsGoOverTlsWithALoginAndAWrongPasswordIsRefusedInOneLine) {
  MqttSubscriber subscriber(broker_->port(), "test-watcher",
                            {.user = "listener", .password = kPassword, .ca_file = Path("ca.crt")});
  ASSERT_TRUE(subscriber.WaitSubscribed(5s)) << broker_->Log();
  ASSERT_EQ(Sonotrace("--input=" + Q("rec.wav") + " --events=" + Q("events.json") + " " + Login() +
                      " --mqtt-password-file=" + Q("password.txt") + Scan())
                .exit_code,
            0);
  EXPECT_EQ(ReadFile("stderr.txt"), "");
  ASSERT_TRUE(subscriber.WaitFor(
      [&](const std::vector<MqttMessage>& all) {
        return !all.empty() && all.back().payload == "offline";
      },
      5s));
  EXPECT_EQ(subscriber.On(std::string(kPrefix) + "/event").size(), 2u);

  // A wrong password from the environment, in a run whose input pauses for a few seconds
  // (through a pipe: the machine's time waits for the data) while the client retries: one
  // line says the refusal; the password is in no command line, output or log.
  const std::string wrong = "Wr0ng-Secret-42";
  ChildProcess run;
  ASSERT_TRUE(
      run.Start({"/bin/sh", "-c",
                 "(head -c 50000 " + Q("rec.wav") + "; sleep 3.5) | exec " + SONOTRACE_BINARY +
                     " --dir=" + Q("") + " --input=/dev/stdin " + Login() + Scan()},
                EnvironmentWith({"SONOTRACE_MQTT_PASSWORD=" + wrong}), Path("stdout.txt"),
                Path("stderr.txt")));
  std::this_thread::sleep_for(1s);
  std::string processes;
  ASSERT_EQ(RunCommand("ps -eo args", processes), 0);
  EXPECT_NE(processes.find("--mqtt-user=listener"), std::string::npos) << "ps shows the run";
  EXPECT_EQ(processes.find(wrong), std::string::npos);
  EXPECT_EQ(processes.find(kPassword), std::string::npos);
  ASSERT_EQ(run.Wait(30s), std::optional<int>(0)) << ReadFile("stderr.txt");
  const std::string errors = ReadFile("stderr.txt");
  EXPECT_EQ(errors.rfind("sonotrace: the MQTT broker 127.0.0.1:" + std::to_string(broker_->port()) +
                             " refused the connection of user listener: Connection Refused: "
                             "not authorised. (check --mqtt-user and the password)\n",
                         0),
            0u)
      << errors;
  // Said once, though the client tried again; the events it could not deliver are said too.
  const std::vector<std::string> lines = Lines(errors);
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(),
                    [](const std::string& line) { return line.find("refused") != line.npos; }),
      1)
      << errors;
  EXPECT_NE(errors.find("event was not delivered"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("cannot reach"), std::string::npos) << errors;
  for (const char* file : {"stderr.txt", "stdout.txt", "listing.lst", "events.json"}) {
    EXPECT_EQ(ReadFile(file).find(wrong), std::string::npos) << file;
    EXPECT_EQ(ReadFile(file).find(kPassword), std::string::npos) << file;
  }
}

}  // namespace
}  // namespace sonotrace::test_support
