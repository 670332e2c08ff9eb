// One event per sound over a Slot's views: each view's series makes its own records, and a
// sound that two views both hear must still report once. Of a Slot's records whose peaks lie
// within the window of each other, the one that clears its own threshold by the most is
// kept, greedily: the best of all is kept and every other record of its Slot within the
// window of it dropped, then the best of the rest, and so on. A margin tie goes to the
// earlier view (specified, masked, signed), then to the earlier peak.
//
// Records of one Slot linked by peaks within the window form a group whose choice depends
// on every member and on nothing outside it, so a group is decided as soon as no later
// record can join it: its last peak lies more than a window before the earliest peak a
// record still to come can have.
#pragma once

#include <cstdint>
#include <vector>

#include "host/outputs/sound_event.h"

namespace sonotrace::host {

struct EventCandidate {
  SoundEvent event;
  int margin = 0;  // peak Likeness less the threshold of its view at the peak turn
};

// The rule over a whole set of records at once: the kept ones, by peak (then Slot, view).
std::vector<SoundEvent> MergeViews(std::vector<EventCandidate> candidates, int64_t window_samples);

class ViewEventMerge {
 public:
  explicit ViewEventMerge(int64_t window_samples) : window_(window_samples) {}

  void Add(const EventCandidate& candidate) { held_.push_back(candidate); }
  // The kept records of every group no record with its peak at or after `settled` can
  // join (all held ones when `all`), by peak.
  std::vector<SoundEvent> Release(int64_t settled, bool all);
  // The earlier of `bound` and the earliest peak of a record still held.
  int64_t EarliestHeldPeak(int64_t bound) const;

 private:
  int64_t window_;
  std::vector<EventCandidate> held_;
};

}  // namespace sonotrace::host
