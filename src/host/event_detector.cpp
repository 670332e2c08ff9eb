#include "host/event_detector.h"

#include <algorithm>
#include <utility>

namespace sonotrace::host {

EventDetector::EventDetector(int64_t window_samples, Collector collect)
    : window_(std::max<int64_t>(window_samples, 0)), collect_(std::move(collect)) {}

void EventDetector::Step(int64_t position, std::span<const uint8_t> likeness,
                         std::span<const uint8_t> patterns, uint8_t threshold) {
  if (slots_.size() < likeness.size()) slots_.resize(likeness.size());
  for (std::size_t slot = 0; slot < likeness.size(); ++slot) {
    SlotSeries& series = slots_[slot];
    // This turn completes the window of every earlier turn more than a window before it.
    while (series.undecided < series.turns.size() &&
           series.turns[series.undecided].position + window_ < position) {
      DecideNext(static_cast<uint8_t>(slot));
    }
    Trim(series, position);
    const uint8_t pattern = slot < patterns.size() ? patterns[slot] : 0;
    series.turns.push_back({position, likeness[slot], pattern, likeness[slot] >= threshold});
  }
}

void EventDetector::Finish() {
  for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
    SlotSeries& series = slots_[slot];
    while (series.undecided < series.turns.size()) DecideNext(static_cast<uint8_t>(slot));
    series.turns.clear();
    series.undecided = 0;
  }
}

void EventDetector::DecideNext(uint8_t slot) {
  SlotSeries& series = slots_[slot];
  const std::size_t at = series.undecided++;
  const Turn& peak = series.turns[at];
  if (!peak.above) return;

  const int64_t from = peak.position - window_;
  const int64_t to = peak.position + window_;
  // Strictly higher than every earlier turn in the window, at least as high as every later
  // one: of equal maxima the first is the peak.
  std::size_t first = at;
  while (first > 0 && series.turns[first - 1].position >= from) --first;
  std::size_t last = at;
  while (last + 1 < series.turns.size() && series.turns[last + 1].position <= to) ++last;
  for (std::size_t i = first; i < at; ++i) {
    if (series.turns[i].likeness >= peak.likeness) return;
  }
  for (std::size_t i = at + 1; i <= last; ++i) {
    if (series.turns[i].likeness > peak.likeness) return;
  }

  // The sound's extent: the turns at or above the threshold in the window, after the
  // previous record of this Slot.
  std::size_t start = first;
  while (start < at && (!series.turns[start].above ||
                        (series.recorded && series.turns[start].position <= series.last_end))) {
    ++start;
  }
  std::size_t end = last;
  while (end > at && !series.turns[end].above) --end;

  SoundEvent event;
  event.pattern = peak.pattern;
  event.slot = slot;
  event.start_samples = series.turns[start].position;
  event.peak_samples = peak.position;
  event.end_samples = series.turns[end].position;
  event.peak_likeness = peak.likeness;
  series.recorded = true;
  series.last_end = event.end_samples;
  if (collect_) collect_(event);
}

void EventDetector::Trim(SlotSeries& series, int64_t next_position) const {
  // The oldest turn still to be decided is the new one when all others are decided.
  const int64_t oldest = series.undecided < series.turns.size()
                             ? std::min(series.turns[series.undecided].position, next_position)
                             : next_position;
  const int64_t keep_from = oldest - window_;
  while (!series.turns.empty() && series.undecided > 0 &&
         series.turns.front().position < keep_from) {
    series.turns.pop_front();
    --series.undecided;
  }
}

}  // namespace sonotrace::host
