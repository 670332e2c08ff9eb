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
//
// With extra views a Slot has one series per view, each through the same rule with the
// threshold of its view; the records of a Slot's views then go through ViewEventMerge (one
// event per sound), and only the kept ones on to the exclusive choice.
//
// Consistency (when a source is given): a record carries its Slot's consistency at the turn
// three turns after its peak (the series' last turn when the input ends sooner), asked for
// only at turns whose third turn back lies within twice the window after a turn at or above
// the threshold (the furthest a peak, the middle of a piece's tops, can lie from one);
// a record below its pattern's minimum is not made at all, before the merge and the
// exclusive choice, and does not bound the start of the series' next record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "host/outputs/sound_event.h"
#include "host/outputs/view_channels.h"
#include "host/outputs/view_event_merge.h"

namespace sonotrace::host {

inline constexpr int kNoMinimumConsistency = std::numeric_limits<int>::min();

// One series' turn in a step: a Slot in one view, its speeds already combined.
struct SeriesTurn {
  uint8_t slot = 0;
  EventView view = EventView::kSpecified;
  uint8_t likeness = 0;
  uint8_t pattern = 0;
  uint8_t threshold = 54;
  double speed = 1.0;                               // the speed that has this Likeness
  int minimum_consistency = kNoMinimumConsistency;  // a record below it is not made
  bool in_use = true;  // false: the series has ended (its turns are decided as at the end)
};

class EventDetector {
 public:
  using Collector = std::function<void(const SoundEvent&)>;
  // A Slot's consistency at an input position (the position of the step being pushed).
  using ConsistencyOf = std::function<int(int64_t position, uint8_t slot)>;

  // `window_samples`: how far on either side of a top no higher Likeness may be;
  // `merge_views`: a Slot's records of different views are one event per sound.
  EventDetector(int64_t window_samples, Collector collect, bool exclusive = false,
                bool merge_views = false);

  // One comparison step: the input position of its block's last sample, each Slot's
  // Likeness, pattern number and threshold in force (in Slot order; a Slot without a
  // pattern or threshold has pattern 0 and threshold 54).
  void Step(int64_t position, std::span<const uint8_t> likeness, std::span<const uint8_t> patterns,
            std::span<const uint8_t> thresholds);
  // The same threshold for every Slot.
  void Step(int64_t position, std::span<const uint8_t> likeness, std::span<const uint8_t> patterns,
            uint8_t threshold);
  // Whether a Slot's records of different views are merged (from the next release on; a
  // merge turned off passes on what it holds).
  void SetMergeViews(bool merge);
  // One turn of each series, by series (the same series at the same index every step).
  void Step(int64_t position, std::span<const SeriesTurn> series);
  // The end of the input: the turns still waiting for their window are decided.
  void Finish();
  // Records carry their consistency and are checked against their minimum (null: off).
  void SetConsistency(ConsistencyOf consistency) { consistency_ = std::move(consistency); }

 private:
  struct Turn {
    int64_t position = 0;
    uint8_t likeness = 0;
    uint8_t pattern = 0;
    uint8_t threshold = 0;
    double speed = 1.0;
    int minimum_consistency = kNoMinimumConsistency;
    std::optional<int> consistency;  // asked for near a turn at or above the threshold
    bool above = false;              // at or above the threshold of its own turn
    bool top = false;                // decided: no higher Likeness within the window
  };
  struct Run {  // the open piece of tops
    bool open = false;
    int64_t first_top = 0;
    int64_t last_top = 0;
    uint8_t likeness = 0;
  };
  struct Series {
    uint8_t slot = 0;
    EventView view = EventView::kSpecified;
    std::deque<Turn> turns;     // from the oldest turn a later decision may still look at
    std::size_t undecided = 0;  // index of the first turn not yet decided
    Run run;
    bool recorded = false;  // a record was written: its end bounds the next one's start
    // The position of the last turn at or above its threshold (far in the past: none).
    int64_t last_above = std::numeric_limits<int64_t>::min() / 2;
    int64_t last_end = 0;
  };

  // Decides every turn of a series as at the end of the input and closes its run.
  void FinishSeries(std::size_t index);
  // Decides the oldest undecided turn of series `index` (top or not), whose forward window is
  // complete or cut short by the end of the input, and adds it to the series' run.
  void DecideNext(std::size_t index);
  // Closes the open run when no later turn can still join it: every turn within the window
  // after its last top has been seen and none of the undecided ones is as high.
  void CloseIfSettled(std::size_t index);
  // The run as a record (when one of its tops is at or above its threshold); its end lies
  // before `bound`, where the next piece starts.
  void Close(std::size_t index, int64_t bound);
  // Drops the turns that neither a decision nor the open run still needs.
  void Trim(Series& series, int64_t next_position) const;
  // A record from a series: to the merge over views, or on to Pass.
  void Emit(const SoundEvent& event, int margin);
  // A kept record: to the collector, or held for the exclusive choice.
  void Pass(const SoundEvent& event);
  // No record still to come from a series can have its peak before this.
  int64_t Settled() const;
  // Passes on what the merge and the exclusive choice have decided (everything at the end).
  void Release(bool all);
  // Exclusive: passes on the held records no later record can outrank, when no record
  // still to come has its peak before `settled` (all at the end).
  void ReleaseExclusive(int64_t settled, bool all);

  int64_t window_;
  Collector collect_;
  ConsistencyOf consistency_;
  bool exclusive_;
  bool merge_views_;
  ViewEventMerge merge_;
  std::vector<Series> series_;      // with one view, one per Slot
  std::vector<SoundEvent> held_;    // exclusive: records not yet passed on, by peak
  std::vector<SoundEvent> recent_;  // exclusive: passed-on or dropped records a held one meets
};

}  // namespace sonotrace::host
