// --events: the comparison's steps through an EventDetector, each record one JSON line. It
// watches the program's Settings for the threshold and the Slots' patterns of each step and
// hands every observer call on to the next observer (the other reports), so the program
// itself keeps its single observer and does not change.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "host/outputs/event_detector.h"
#include "host/outputs/json_lines.h"
#include "host/outputs/pattern_thresholds.h"
#include "host/outputs/view_channels.h"
#include "program/program_observer.h"
#include "program/settings.h"

namespace sonotrace::host {

// One event as its JSON record: type "event", pattern, slot, start_samples, peak_samples,
// peak_seconds (to the millisecond), end_samples, peak_likeness.
nlohmann::ordered_json EventRecord(const SoundEvent& event, int rate_hz);

class EventReport : public ProgramObserver {
 public:
  // `samples_read` gives how many samples the card has taken from the input so far;
  // `next` (may be null) gets every call as well; `exclusive`: of the events within the
  // window only the highest peak's pattern reports.
  EventReport(std::function<int64_t()> samples_read, int rate_hz, double window_seconds,
              ProgramObserver* next, bool exclusive = false);

  // A threshold of its own for each pattern listed; the others follow the program's.
  void SetPatternThresholds(const PatternThresholds& thresholds) {
    pattern_thresholds_ = thresholds;
  }

  // The extra event views' channels of each step (null: none).
  void SetViewLikeness(const ViewLikenessSource* views) { views_ = views; }

  // Every event as it is decided, also without a file (for the listener feed).
  void OnEvent(std::function<void(const SoundEvent&)> listener) { listener_ = std::move(listener); }

  // Opens the file; false (with error()) when it cannot be created.
  bool Open(const std::filesystem::path& path);
  const std::string& error() const { return error_; }
  // Called once, at the first record that cannot be written: the runner ends the run then as
  // a file error, as it does for the other reports.
  void OnWriteFailure(std::function<void()> action) { on_failure_ = std::move(action); }

  // The Settings of the running program, read at every step; null when it has ended.
  void Watch(const Settings* settings) { settings_ = settings; }
  // The end of the input: the records still waiting for their window are written and the
  // file closed; false (with error()) when a record could not be written.
  bool Finish();

  void ComparisonStep(std::span<const uint8_t> likeness) override;
  void Coincidence(uint8_t slot, uint8_t pattern, uint8_t likeness) override;

 private:
  std::function<int64_t()> samples_read_;
  int rate_hz_;
  ProgramObserver* next_;
  const Settings* settings_ = nullptr;
  std::function<void(const SoundEvent&)> listener_;
  PatternThresholds pattern_thresholds_;
  const ViewLikenessSource* views_ = nullptr;
  std::vector<uint8_t> thresholds_;  // this step's, one per Slot
  EventDetector detector_;
  JsonLinesFile file_;
  std::string error_;
  std::function<void()> on_failure_;
};

}  // namespace sonotrace::host
