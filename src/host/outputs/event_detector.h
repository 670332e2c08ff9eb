// Events: one record per sound in a Slot's Likeness series. A coincidence starts on every
// turn that reaches the threshold after one below it, so a periodic sound (a siren, beeps)
// or one that matches at shifted positions makes a burst of them; an event gathers them.
//
// A turn is a top when no turn of its Slot within plus or minus the window has a higher
// Likeness. Tops that follow each other within the window form a run (all of one value: each
// is at least as high as the other); a run longer than twice the window is cut, a new piece
// starting at the first top more than twice the window after the piece's first top, since
// one sound's own shifted matches lie within a window on either side of its end. A piece
// whose tops include one at or above the threshold of its own turn is an event. Its peak is
// the middle of those tops: a sound that repeats itself, or one whose Likeness reaches the
// cap of 54, matches as well shifted by a period before its end as after it, so the middle
// of the equal maxima is where the copy ends.
//
// Fed one comparison step at a time; a record goes to the collector as soon as no later
// turn can join its piece (or at Finish). Each Slot has its own threshold with each step,
// so a change takes effect from its own turn. Exclusive: an event is dropped when another
// Slot's event within the window has a higher peak Likeness (a record then waits until no
// Slot can still give such an event).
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
  int64_t peak_samples = 0;   // the middle of the event's highest turns: where the copy ends
  int64_t end_samples = 0;    // the last turn at or above the threshold in the peak's window
  uint8_t peak_likeness = 0;

  bool operator==(const SoundEvent&) const = default;
};

class EventDetector {
 public:
  using Collector = std::function<void(const SoundEvent&)>;

  // `window_samples`: how far on either side of a top no higher Likeness may be.
  EventDetector(int64_t window_samples, Collector collect, bool exclusive = false);

  // One comparison step: the input position of its block's last sample, each Slot's
  // Likeness, pattern number and threshold in force (in Slot order; a Slot without a
  // pattern or threshold has pattern 0 and threshold 54).
  void Step(int64_t position, std::span<const uint8_t> likeness, std::span<const uint8_t> patterns,
            std::span<const uint8_t> thresholds);
  // The same threshold for every Slot.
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
    bool top = false;    // decided: no higher Likeness within the window
  };
  struct Run {  // the open piece of tops
    bool open = false;
    int64_t first_top = 0;
    int64_t last_top = 0;
    uint8_t likeness = 0;
  };
  struct SlotSeries {
    std::deque<Turn> turns;     // from the oldest turn a later decision may still look at
    std::size_t undecided = 0;  // index of the first turn not yet decided
    Run run;
    bool recorded = false;  // a record was written: its end bounds the next one's start
    int64_t last_end = 0;
  };

  // Decides the oldest undecided turn of `slot` (top or not), whose forward window is
  // complete or cut short by the end of the input, and adds it to the Slot's run.
  void DecideNext(uint8_t slot);
  // Closes the open run when no later turn can still join it: every turn within the window
  // after its last top has been seen and none of the undecided ones is as high.
  void CloseIfSettled(uint8_t slot);
  // The run as a record (when one of its tops is at or above its threshold); its end lies
  // before `bound`, where the next piece starts.
  void Close(uint8_t slot, int64_t bound);
  // Drops the turns that neither a decision nor the open run still needs.
  void Trim(SlotSeries& series, int64_t next_position) const;
  // A record from a Slot: to the collector, or held for the exclusive choice.
  void Emit(const SoundEvent& event);
  // Exclusive: passes on the held records no later record can outrank (all at the end).
  void Release(bool all);

  int64_t window_;
  Collector collect_;
  bool exclusive_;
  std::vector<SlotSeries> slots_;
  std::vector<SoundEvent> held_;    // exclusive: records not yet passed on, by peak
  std::vector<SoundEvent> recent_;  // exclusive: passed-on or dropped records a held one meets
};

}  // namespace sonotrace::host
