/*
 * Chooses which records survive when several views hear the same sound. ViewEventMerge holds
 * candidates until Release finds groups that can no longer grow, and MergeViews makes the choice
 * among those. The `settled` passed to Release must not be later than the peak of any record still
 * to be added, or a group would be decided too early.
 */
#include "host/outputs/view_event_merge.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace sonotrace::host {
namespace {

bool ByPeak(const SoundEvent& a, const SoundEvent& b) {
  if (a.peak_samples != b.peak_samples) return a.peak_samples < b.peak_samples;
  if (a.slot != b.slot) return a.slot < b.slot;
  return a.view < b.view;
}

}  // namespace

std::vector<SoundEvent> MergeViews(std::vector<EventCandidate> candidates, int64_t window_samples) {
  // With the best first, each record not yet dropped when its turn comes is a winner.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const EventCandidate& a, const EventCandidate& b) {
                     if (a.margin != b.margin) return a.margin > b.margin;
                     if (a.event.view != b.event.view) return a.event.view < b.event.view;
                     return a.event.peak_samples < b.event.peak_samples;
                   });
  std::vector<SoundEvent> kept;
  std::vector<bool> dropped(candidates.size(), false);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (dropped[i]) continue;
    const SoundEvent& best = candidates[i].event;
    kept.push_back(best);
    // With a window of 100 and one Slot's peaks at 0, 80 and 160 with margins 3, 2 and 5, 160 is
    // kept and drops 80, and 0 is kept as well. If 80 had the best margin, it alone would remain.
    for (std::size_t j = i + 1; j < candidates.size(); ++j) {
      const SoundEvent& other = candidates[j].event;
      if (other.slot == best.slot &&
          std::abs(other.peak_samples - best.peak_samples) <= window_samples) {
        dropped[j] = true;
      }
    }
  }
  std::sort(kept.begin(), kept.end(), ByPeak);
  return kept;
}

std::vector<SoundEvent> ViewEventMerge::Release(int64_t settled, bool all) {
  if (all) {
    std::vector<SoundEvent> kept = MergeViews(std::move(held_), window_);
    held_.clear();
    return kept;
  }
  // This order puts records that can be linked next to each other, so one pass that compares
  // neighbours finds the groups.
  std::sort(held_.begin(), held_.end(), [](const EventCandidate& a, const EventCandidate& b) {
    return a.event.slot != b.event.slot ? a.event.slot < b.event.slot
                                        : a.event.peak_samples < b.event.peak_samples;
  });
  std::vector<EventCandidate> ready;
  std::vector<EventCandidate> waiting;
  for (std::size_t first = 0; first < held_.size();) {
    // One group: the Slot's records each within the window of the one before.
    std::size_t end = first + 1;
    while (end < held_.size() && held_[end].event.slot == held_[first].event.slot &&
           held_[end].event.peak_samples - held_[end - 1].event.peak_samples <= window_) {
      ++end;
    }
    // The comparison is strict because a peak exactly one window away still joins: with a last
    // peak of 500 and a window of 100, the group waits at `settled` 600 and is complete at 601.
    const bool complete = held_[end - 1].event.peak_samples + window_ < settled;
    (complete ? ready : waiting)
        .insert((complete ? ready : waiting).end(), held_.begin() + first, held_.begin() + end);
    first = end;
  }
  held_ = std::move(waiting);
  // Ready groups can be merged in one call, as no record is within the window of another group of
  // its Slot.
  return MergeViews(std::move(ready), window_);
}

// Gives `bound` itself when nothing is held.
int64_t ViewEventMerge::EarliestHeldPeak(int64_t bound) const {
  int64_t earliest = bound;
  for (const EventCandidate& candidate : held_) {
    earliest = std::min(earliest, candidate.event.peak_samples);
  }
  return earliest;
}

}  // namespace sonotrace::host
