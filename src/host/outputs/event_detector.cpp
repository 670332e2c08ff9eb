#include "host/outputs/event_detector.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace sonotrace::host {
namespace {
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
constexpr int64_t kNoTurn = std::numeric_limits<int64_t>::min() / 2;
}  // namespace

EventDetector::EventDetector(int64_t window_samples, Collector collect, bool exclusive,
                             bool merge_views)
    : window_(std::max<int64_t>(window_samples, 0)),
      collect_(std::move(collect)),
      exclusive_(exclusive),
      merge_views_(merge_views),
      merge_(window_) {}

void EventDetector::Step(int64_t position, std::span<const uint8_t> likeness,
                         std::span<const uint8_t> patterns, uint8_t threshold) {
  const std::vector<uint8_t> thresholds(likeness.size(), threshold);
  Step(position, likeness, patterns, thresholds);
}

void EventDetector::Step(int64_t position, std::span<const uint8_t> likeness,
                         std::span<const uint8_t> patterns, std::span<const uint8_t> thresholds) {
  std::vector<SeriesTurn> turns(likeness.size());
  for (std::size_t slot = 0; slot < likeness.size(); ++slot) {
    SeriesTurn& turn = turns[slot];
    turn.slot = static_cast<uint8_t>(slot);
    turn.likeness = likeness[slot];
    turn.pattern = slot < patterns.size() ? patterns[slot] : 0;
    // A Slot without a threshold is never above it (54 would still be reached).
    turn.threshold = slot < thresholds.size() ? thresholds[slot] : 55;
  }
  Step(position, turns);
}

void EventDetector::SetMergeViews(bool merge) {
  if (merge_views_ && !merge) {
    for (const SoundEvent& event : merge_.Release(kNever, true)) Pass(event);
  }
  merge_views_ = merge;
}

void EventDetector::Step(int64_t position, std::span<const SeriesTurn> turns) {
  if (series_.size() < turns.size()) series_.resize(turns.size());
  for (std::size_t index = 0; index < turns.size(); ++index) {
    const SeriesTurn& in = turns[index];
    Series& series = series_[index];
    if (!in.in_use) {
      FinishSeries(index);
      continue;
    }
    series.slot = in.slot;
    series.view = in.view;
    // This turn completes the window of every earlier turn more than a window before it.
    while (series.undecided < series.turns.size() &&
           series.turns[series.undecided].position + window_ < position) {
      DecideNext(index);
    }
    Trim(series, position);
    series.turns.push_back({.position = position,
                            .likeness = in.likeness,
                            .pattern = in.pattern,
                            .threshold = in.threshold,
                            .speed = in.speed,
                            .minimum_consistency = in.minimum_consistency,
                            .consistency = std::nullopt,
                            .above = in.likeness >= in.threshold,
                            .top = false});
    if (in.likeness >= in.threshold) series.last_above = position;
    if (consistency_) {
      // A record reads the turn three after its peak, and a peak (the middle of a piece's
      // tops, not always above the threshold itself) lies at most twice the window after a
      // turn at or above it: ask wherever such a turn is that close to the turn three back.
      const std::size_t back = std::min<std::size_t>(3, series.turns.size() - 1);
      const int64_t peak_at_least = series.turns[series.turns.size() - 1 - back].position;
      if (series.last_above >= peak_at_least - 2 * window_) {
        series.turns.back().consistency = consistency_(position, in.slot);
      }
    }
    CloseIfSettled(index);
  }
  Release(false);
}

void EventDetector::Finish() {
  for (std::size_t index = 0; index < series_.size(); ++index) FinishSeries(index);
  Release(true);
}

void EventDetector::FinishSeries(std::size_t index) {
  Series& series = series_[index];
  while (series.undecided < series.turns.size()) DecideNext(index);
  if (series.run.open) Close(index, kNever);
  series.turns.clear();
  series.undecided = 0;
  series.recorded = false;  // a series that starts again here is a new one
  series.last_above = kNoTurn;
}

void EventDetector::DecideNext(std::size_t index) {
  Series& series = series_[index];
  const std::size_t at = series.undecided++;
  Turn& turn = series.turns[at];
  const int64_t from = turn.position - window_;
  const int64_t to = turn.position + window_;
  turn.top = true;
  for (std::size_t i = at; i > 0 && series.turns[i - 1].position >= from; --i) {
    if (series.turns[i - 1].likeness > turn.likeness) turn.top = false;
  }
  for (std::size_t i = at + 1; i < series.turns.size() && series.turns[i].position <= to; ++i) {
    if (series.turns[i].likeness > turn.likeness) turn.top = false;
  }

  Run& run = series.run;
  if (run.open && turn.position - run.last_top > window_) Close(index, kNever);
  if (!turn.top) return;
  if (run.open && turn.position - run.first_top <= 2 * window_) {
    run.last_top = turn.position;
    return;
  }
  // Closing may not move the deque: `turn` stays valid, and is read before.
  const Run next{true, turn.position, turn.position, turn.likeness};
  if (run.open) Close(index, turn.position);
  series.run = next;
}

void EventDetector::CloseIfSettled(std::size_t index) {
  Series& series = series_[index];
  const Run& run = series.run;
  if (!run.open || series.turns.back().position - run.last_top <= window_) return;
  // The decided turns after the last top are no tops (a top would have joined the run or
  // started the next); an undecided one below the run's value cannot be one either.
  for (std::size_t i = series.undecided; i < series.turns.size(); ++i) {
    const Turn& turn = series.turns[i];
    if (turn.position - run.last_top > window_) break;
    if (turn.likeness >= run.likeness) return;
  }
  Close(index, kNever);
}

void EventDetector::Close(std::size_t index, int64_t bound) {
  Series& series = series_[index];
  const std::deque<Turn>& turns = series.turns;
  Run& run = series.run;
  run.open = false;
  // The run's tops that reach their own threshold.
  std::size_t first = turns.size();
  std::size_t last = turns.size();
  for (std::size_t i = 0; i < turns.size() && turns[i].position <= run.last_top; ++i) {
    if (turns[i].position < run.first_top || !turns[i].top || !turns[i].above) continue;
    if (first == turns.size()) first = i;
    last = i;
  }
  if (first == turns.size()) return;

  // The sound's extent: the turns at or above the threshold within the window before the
  // first of those tops (after the previous record of this series) and after the last
  // (before the next piece).
  std::size_t start = first;
  for (std::size_t i = first; i > 0 && turns[i - 1].position >= turns[first].position - window_;
       --i) {
    const Turn& turn = turns[i - 1];
    if (turn.above && (!series.recorded || turn.position > series.last_end)) start = i - 1;
  }
  std::size_t end = last;
  for (std::size_t i = last + 1;
       i < turns.size() && turns[i].position <= turns[last].position + window_ &&
       turns[i].position < bound;
       ++i) {
    if (turns[i].above) end = i;
  }
  // The middle: the last turn at or before half-way between the first and the last top.
  std::size_t peak = first;
  while (peak < last &&
         2 * turns[peak + 1].position <= turns[first].position + turns[last].position) {
    ++peak;
  }

  SoundEvent event;
  if (consistency_) {
    // The series' last turn when the input ended within three turns of the peak.
    const std::size_t at = std::min(peak + 3, turns.size() - 1);
    event.consistency = turns[at].consistency.value_or(0);
    if (*event.consistency < turns[peak].minimum_consistency) return;
  }
  event.pattern = turns[peak].pattern;
  event.slot = series.slot;
  event.start_samples = turns[start].position;
  event.peak_samples = turns[peak].position;
  event.end_samples = turns[end].position;
  event.peak_likeness = run.likeness;
  event.view = series.view;
  event.speed = turns[peak].speed;
  series.recorded = true;
  series.last_end = event.end_samples;
  Emit(event, int{run.likeness} - int{turns[peak].threshold});
}

void EventDetector::Trim(Series& series, int64_t next_position) const {
  // The oldest turn still to be decided is the new one when all others are decided; the
  // open run needs its turns from a window before its first top.
  int64_t oldest = series.undecided < series.turns.size()
                       ? std::min(series.turns[series.undecided].position, next_position)
                       : next_position;
  if (series.run.open) oldest = std::min(oldest, series.run.first_top);
  const int64_t keep_from = oldest - window_;
  while (!series.turns.empty() && series.undecided > 0 &&
         series.turns.front().position < keep_from) {
    series.turns.pop_front();
    --series.undecided;
  }
}

void EventDetector::Emit(const SoundEvent& event, int margin) {
  if (merge_views_) {
    merge_.Add({event, margin});
    return;
  }
  Pass(event);
}

void EventDetector::Pass(const SoundEvent& event) {
  if (!exclusive_) {
    if (collect_) collect_(event);
    return;
  }
  held_.push_back(event);
}

int64_t EventDetector::Settled() const {
  // A record still to come is made of tops not yet decided or of the open run's.
  int64_t settled = kNever;
  for (const Series& series : series_) {
    if (series.run.open) settled = std::min(settled, series.run.first_top);
    if (series.undecided < series.turns.size()) {
      settled = std::min(settled, series.turns[series.undecided].position);
    }
  }
  return settled;
}

void EventDetector::Release(bool all) {
  if (!merge_views_ && !exclusive_) return;
  int64_t settled = all ? kNever : Settled();
  if (merge_views_) {
    for (const SoundEvent& event : merge_.Release(settled, all)) Pass(event);
    // A record the merge still holds may yet reach the exclusive choice.
    settled = merge_.EarliestHeldPeak(settled);
  }
  if (exclusive_) ReleaseExclusive(settled, all);
}

void EventDetector::ReleaseExclusive(int64_t settled, bool all) {
  std::vector<SoundEvent> ready;
  std::vector<SoundEvent> waiting;
  for (const SoundEvent& event : held_) {
    (all || event.peak_samples + window_ < settled ? ready : waiting).push_back(event);
  }
  std::sort(ready.begin(), ready.end(), [](const SoundEvent& a, const SoundEvent& b) {
    return a.peak_samples != b.peak_samples ? a.peak_samples < b.peak_samples : a.slot < b.slot;
  });
  const auto outranked = [this](const SoundEvent& event, const std::vector<SoundEvent>& others) {
    return std::any_of(others.begin(), others.end(), [&](const SoundEvent& other) {
      return other.slot != event.slot && other.peak_likeness > event.peak_likeness &&
             other.peak_samples >= event.peak_samples - window_ &&
             other.peak_samples <= event.peak_samples + window_;
    });
  };
  for (const SoundEvent& event : ready) {
    if (!outranked(event, held_) && !outranked(event, recent_) && collect_) collect_(event);
  }
  recent_.insert(recent_.end(), ready.begin(), ready.end());
  held_ = std::move(waiting);
  // A held record's peak is at least `settled` less a window; what it meets, two windows.
  std::erase_if(recent_, [&](const SoundEvent& event) {
    return all || event.peak_samples < settled - 2 * window_;
  });
}

}  // namespace sonotrace::host
