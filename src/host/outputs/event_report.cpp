/*
 * Turns each comparison step into one turn per series, feeds the turns to the detector and writes
 * the records that come back. Those records return through the callback given to the detector in
 * the constructor, during a step, a change of merging or a finish, and go to the file if it is
 * open and to the listener. That callback reads viewed_, so the flag has to match the series a
 * record came from. The next observer gets its call first, whether or not events are being made.
 */
#include "host/outputs/event_report.h"

#include <cmath>

#include "host/outputs/block_position.h"

namespace sonotrace::host {

// The peak is rounded to whole milliseconds before it becomes seconds: sample 12345 at 8000 Hz is
// 1543.125 ms, so 1.543. The ordered JSON type keeps the keys in the order they are assigned here.
nlohmann::ordered_json EventRecord(const SoundEvent& event, int rate_hz, bool with_view) {
  // Milliseconds, as the coincidence report gives its seconds.
  const double seconds =
      std::round(static_cast<double>(event.peak_samples) * 1000.0 / static_cast<double>(rate_hz)) /
      1000.0;
  nlohmann::ordered_json line;
  line["type"] = "event";
  line["pattern"] = event.pattern;
  line["slot"] = event.slot;
  line["start_samples"] = event.start_samples;
  line["peak_samples"] = event.peak_samples;
  line["peak_seconds"] = seconds;
  line["end_samples"] = event.end_samples;
  line["peak_likeness"] = event.peak_likeness;
  if (with_view) {
    line["view"] = EventViewName(event.view);
    line["speed"] = event.speed;
  }
  // Without a consistency source the key is absent, so a reader can tell that from a value of 0.
  if (event.consistency) line["consistency"] = *event.consistency;
  return line;
}

EventReport::EventReport(std::function<int64_t()> samples_read, int rate_hz, double window_seconds,
                         ProgramObserver* next, bool exclusive)
    : samples_read_(std::move(samples_read)),
      rate_hz_(rate_hz),
      next_(next),
      detector_(
          std::llround(window_seconds * rate_hz),
          [this](const SoundEvent& event) {
            // A failed write does not keep the event from the listener below.
            if (file_.is_open() && !file_.Write(EventRecord(event, rate_hz_, viewed_))) {
              error_ = file_.error();
              if (on_failure_) on_failure_();
            }
            if (listener_) listener_(event);
          },
          exclusive) {}

void EventReport::SetConsistencySource(ConsistencySource* source) {
  consistency_ = source;
  // The detector tests whether its function is set, so a null source has to clear it and not be
  // wrapped in a lambda.
  if (source == nullptr) {
    detector_.SetConsistency(nullptr);
    return;
  }
  detector_.SetConsistency([source](int64_t position, uint8_t slot) {
    const std::span<const int> values = source->ConsistencyAt(position);
    // A Slot past the end of the span, as before a comparison starts, counts as 0; a pattern with
    // a minimum of 1 or more then gets no record from that turn.
    return slot < values.size() ? values[slot] : 0;
  });
}

bool EventReport::Open(const std::filesystem::path& path) {
  if (file_.Open(path)) return true;
  error_ = file_.error();
  return false;
}

bool EventReport::Finish() {
  // Deciding the last turns still produces records, so this has to come before the file is closed.
  detector_.Finish();
  // A record that failed to be written keeps its error even when the close succeeds.
  const bool closed = !file_.is_open() || file_.Close();
  if (closed && file_.error().empty()) return true;
  error_ = file_.error();
  return false;
}

void EventReport::ComparisonStep(std::span<const uint8_t> likeness) {
  if (next_ != nullptr) next_->ComparisonStep(likeness);
  if (settings_ == nullptr) return;
  // The position of the block just compared, as the other reports give it: the last sample
  // of the newest complete block the card has taken.
  const int64_t position = BlockEndPosition(samples_read_ ? samples_read_() : 0);
  // The shorter length bounds both spans, so one Slot index is valid in each.
  const std::size_t count =
      std::min<std::size_t>(likeness.size(), settings_->compare_numbers.size());
  const std::span<const uint8_t> patterns(settings_->compare_numbers.data(), count);
  const bool viewed = views_ != nullptr && !views_->Channels().empty();
  // The series change their meaning with the channels: what the old ones hold is decided
  // first. (Channels come with a comparison's start, so a run normally keeps one kind.)
  if (viewed != viewed_) detector_.Finish();
  // Assigned after the detector has finished, because the records released there still need the
  // old value to be written in their own form.
  viewed_ = viewed;
  if (viewed) {
    ViewStep(position, likeness.first(count), patterns);
    return;
  }
  detector_.SetMergeViews(false);
  series_.assign(count, SeriesTurn{});
  for (std::size_t slot = 0; slot < count; ++slot) {
    SeriesTurn& turn = series_[slot];
    turn.slot = static_cast<uint8_t>(slot);
    turn.likeness = likeness[slot];
    turn.pattern = patterns[slot];
    // Looked up at every step, so a changed program threshold holds from this turn on for patterns
    // without their own.
    turn.threshold = pattern_thresholds_[patterns[slot]].value_or(settings_->threshold);
    turn.minimum_consistency =
        pattern_thresholds_.MinimumConsistency(patterns[slot], EventView::kSpecified)
            .value_or(kNoMinimumConsistency);
  }
  detector_.Step(position, series_);
}

// Slot and view share one index: with three views, Slot 2 and view 1 give 7, and the last loop
// gets them back as 7 / 3 and 7 % 3.
void EventReport::ViewStep(int64_t position, std::span<const uint8_t> likeness,
                           std::span<const uint8_t> patterns) {
  const std::span<const ViewChannel> channels = views_->Channels();
  const std::span<const uint8_t> values = views_->Likeness();
  series_.assign(likeness.size() * kEventViewCount, SeriesTurn{});
  // A turn starts out in use by default; one left unused tells the detector to end that series.
  for (SeriesTurn& turn : series_) turn.in_use = false;
  const auto at = [](std::size_t slot, EventView view) {
    return slot * kEventViewCount + static_cast<std::size_t>(view);
  };
  // Speed 1 of the specified view is the program's own Likeness, first of its speeds.
  for (std::size_t slot = 0; slot < likeness.size(); ++slot) {
    SeriesTurn& turn = series_[at(slot, EventView::kSpecified)];
    turn.in_use = true;
    turn.likeness = likeness[slot];
  }
  bool extra_views = false;
  for (std::size_t i = 0; i < channels.size() && i < values.size(); ++i) {
    const ViewChannel& channel = channels[i];
    // A channel for a Slot beyond this step's would index past the series.
    if (channel.slot >= likeness.size()) continue;
    extra_views = extra_views || channel.view != EventView::kSpecified;
    SeriesTurn& turn = series_[at(channel.slot, channel.view)];
    // The first speed in channel order keeps a tie.
    if (!turn.in_use || values[i] > turn.likeness) {
      turn.likeness = values[i];
      turn.speed = channel.speed;
    }
    // Set after the comparison, which relies on the old value to accept a view's first channel
    // even at Likeness 0.
    turn.in_use = true;
  }
  for (std::size_t index = 0; index < series_.size(); ++index) {
    SeriesTurn& turn = series_[index];
    const std::size_t slot = index / kEventViewCount;
    turn.slot = static_cast<uint8_t>(slot);
    turn.view = static_cast<EventView>(index % kEventViewCount);
    turn.pattern = patterns[slot];
    turn.threshold = pattern_thresholds_.Of(turn.pattern, turn.view).value_or(settings_->threshold);
    turn.minimum_consistency = pattern_thresholds_.MinimumConsistency(turn.pattern, turn.view)
                                   .value_or(kNoMinimumConsistency);
  }
  // Extra speeds of the specified view alone need no merge, since they already share one series.
  detector_.SetMergeViews(extra_views);
  detector_.Step(position, series_);
}

void EventReport::Coincidence(uint8_t slot, uint8_t pattern, uint8_t likeness) {
  if (next_ != nullptr) next_->Coincidence(slot, pattern, likeness);
}

}  // namespace sonotrace::host
