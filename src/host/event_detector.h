// Events: one record per sound in a Slot's Likeness series. A coincidence starts on every
// turn that reaches the threshold after one below it, so a periodic sound (a siren, beeps)
// or one that matches at shifted positions makes a burst of them; an event is instead a
// turn at or above the threshold whose Likeness is the highest of its Slot within plus or
// minus the window (the first of equal maxima), so one sound gives one record.
//
// Fed one comparison step at a time; a record goes to the collector once the window after
// its peak has passed (a step beyond it arrives) or at Finish. The threshold comes with
// each step, so a change takes effect from its own turn.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

namespace sonotrace::host {

struct SoundEvent {
  uint8_t pattern = 0;
  uint8_t slot = 0;
  int64_t start_samples = 0;  // the first turn at or above the threshold in the peak's window
  int64_t peak_samples = 0;   // the turn with the highest Likeness
  int64_t end_samples = 0;    // the last turn at or above the threshold in the peak's window
  uint8_t peak_likeness = 0;

  bool operator==(const SoundEvent&) const = default;
};

class EventDetector {
 public:
  using Collector = std::function<void(const SoundEvent&)>;

  // `window_samples`: how far on either side of a peak no higher Likeness may be.
  EventDetector(int64_t window_samples, Collector collect);

  // One comparison step: the input position of its block's last sample, each Slot's
  // Likeness and pattern number (in Slot order, the same count), and the threshold in force.
  void Step(int64_t position, std::span<const uint8_t> likeness, std::span<const uint8_t> patterns,
            uint8_t threshold);
  // The end of the input: the turns still waiting for their window are decided.
  void Finish();

 private:
  struct Turn {
    int64_t position = 0;
    uint8_t likeness = 0;
    uint8_t pattern = 0;
    bool above = false;  // at or above the threshold of its own turn
  };
  struct SlotSeries {
    std::deque<Turn> turns;     // from the oldest turn a later decision may still look at
    std::size_t undecided = 0;  // index of the first turn not yet decided
    bool recorded = false;      // a record was written: its end bounds the next one's start
    int64_t last_end = 0;
  };

  // Decides the oldest undecided turn of `slot`, whose forward window is complete or cut
  // short by the end of the input.
  void DecideNext(uint8_t slot);
  // Drops the decided turns that the window of no undecided turn (nor of the next one, at
  // `next_position`) reaches.
  void Trim(SlotSeries& series, int64_t next_position) const;

  int64_t window_;
  Collector collect_;
  std::vector<SlotSeries> slots_;
};

}  // namespace sonotrace::host
