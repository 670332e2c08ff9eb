#include "host/outputs/event_report.h"

#include <cmath>

#include "host/outputs/block_position.h"

namespace sonotrace::host {

nlohmann::ordered_json EventRecord(const SoundEvent& event, int rate_hz) {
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
            if (file_.is_open() && !file_.Write(EventRecord(event, rate_hz_))) {
              error_ = file_.error();
              if (on_failure_) on_failure_();
            }
            if (listener_) listener_(event);
          },
          exclusive) {}

bool EventReport::Open(const std::filesystem::path& path) {
  if (file_.Open(path)) return true;
  error_ = file_.error();
  return false;
}

bool EventReport::Finish() {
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
  const std::size_t count =
      std::min<std::size_t>(likeness.size(), settings_->compare_numbers.size());
  const std::span<const uint8_t> patterns(settings_->compare_numbers.data(), count);
  thresholds_.resize(count);
  for (std::size_t slot = 0; slot < count; ++slot) {
    thresholds_[slot] = pattern_thresholds_[patterns[slot]].value_or(settings_->threshold);
  }
  detector_.Step(position, likeness.first(count), patterns, thresholds_);
}

void EventReport::Coincidence(uint8_t slot, uint8_t pattern, uint8_t likeness) {
  if (next_ != nullptr) next_->Coincidence(slot, pattern, likeness);
}

}  // namespace sonotrace::host
