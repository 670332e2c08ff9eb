// What a listener tells the outside world (a broker, the web view, an event hook): every
// event with its pattern's remark, the wall-clock time and the input's name, every
// coincidence, and the run's state whenever it changes. One feed per run, fed by the
// program's observer calls and the event report; the sinks are called on the program's
// thread and must return at once (they queue, and send on threads of their own), so no sink
// can slow the comparison.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/outputs/event_detector.h"
#include "program/program_observer.h"
#include "program/settings.h"

namespace sonotrace {
struct Program;
}

namespace sonotrace::host::integrations {

struct ListenerEvent {
  SoundEvent event;
  int rate_hz = 6144;
  std::string remark;      // UTF-8
  std::string time;        // ISO 8601 with the zone, when the event was decided
  std::string input;       // the input's name (a file's path, a device's name)
  bool with_view = false;  // the run has extra event views: the record names view and speed
};

struct ListenerCoincidence {
  uint8_t slot = 0;
  uint8_t pattern = 0;
  uint8_t likeness = 0;
  int64_t position_samples = 0;  // the last sample of the block compared
  int rate_hz = 6144;
  std::string remark;
  std::string time;
};

struct ListenerState {
  bool listening = false;  // a comparison is running
  std::string source;      // "line", "cd" or "microphone"
  std::string input;
  int threshold = 0;
  std::vector<int> patterns;         // the compared patterns in Slot order
  std::vector<std::string> remarks;  // their remarks (UTF-8), in the same order
  int64_t input_samples = 0;
  uint64_t lost_samples = 0;

  // Equal when nothing a reader would call a change differs (the position always moves).
  bool SameAs(const ListenerState& other) const;
};

// The records as JSON: the event is the --events record plus "remark", "time" and "input".
nlohmann::ordered_json ToJson(const ListenerEvent& event);
nlohmann::ordered_json ToJson(const ListenerCoincidence& coincidence);
nlohmann::ordered_json ToJson(const ListenerState& state);

// A time point as ISO 8601 in local time with the zone's offset, to the millisecond
// ("2027-01-02T19:41:59.123+01:00").
std::string IsoLocalTime(std::chrono::system_clock::time_point when);

class ListenerSink {
 public:
  virtual ~ListenerSink() = default;
  virtual void OnEvent(const ListenerEvent& /*event*/) {}
  virtual void OnCoincidence(const ListenerCoincidence& /*coincidence*/) {}
  // The state as it changed (listening began or ended, the threshold, the patterns).
  virtual void OnState(const ListenerState& /*state*/) {}
};

class ListenerFeed final : public ProgramObserver {
 public:
  struct Sources {
    std::function<int64_t()> samples_read;   // samples the card has taken from the input
    std::function<uint64_t()> lost_samples;  // samples a live device had and the card missed
    std::function<std::string(uint8_t source)> input_name;  // what a card source hears
  };
  ListenerFeed(Sources sources, int rate_hz);

  void AddSink(ListenerSink* sink) { sinks_.push_back(sink); }
  bool has_sinks() const { return !sinks_.empty(); }
  // With extra event views every event names its view and speed, as the --events file does.
  void NameEventViews(bool on) { name_views_ = on; }

  // The running program (its Settings and Catalogue), read at each call; null once it ended.
  void Watch(const Program* program);
  // An event the event report decided.
  void Event(const SoundEvent& event);

  // The state now, for a sink that reports it on its own schedule (a state every minute).
  ListenerState State() const;

  void ComparisonStep(std::span<const uint8_t> likeness) override;
  void Coincidence(uint8_t slot, uint8_t pattern, uint8_t likeness) override;
  void MainScreenShown() override;

 private:
  bool name_views_ = false;
  std::string RemarkOf(uint8_t pattern) const;
  void Publish(ListenerState state);

  Sources sources_;
  int rate_hz_;
  const Program* program_ = nullptr;
  bool listening_ = false;
  std::vector<ListenerSink*> sinks_;
  ListenerState last_;
  // What a step may change of the state, cheap to compare at every step: the state itself
  // (strings, remarks) is made only when this differs.
  struct StepKey {
    uint8_t source = 0;
    uint8_t threshold = 0;
    uint8_t compare_count = 0;
    std::array<uint8_t, kMaxSlots> compare_numbers{};
    uint64_t lost_samples = 0;
    bool operator==(const StepKey&) const = default;
  };
  std::optional<StepKey> last_step_key_;
  bool published_ = false;
};

}  // namespace sonotrace::host::integrations
