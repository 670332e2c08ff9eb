// --events: the comparison's steps through an EventDetector, each record one JSON line. It
// watches the program's Settings for the threshold and the Slots' patterns of each step and
// hands every observer call on to the next observer (the other reports), so the program
// itself keeps its single observer and does not change.
//
// With extra views or speeds (a view source with channels) each Slot has a series per view
// in use: at each step the highest Likeness of that view's speeds (the specified view's
// speed 1 is the program's own Likeness), with the threshold of the Slot's pattern in that
// view. Without channels the records are exactly those of the Slots alone.
//
// With a consistency source each record carries "consistency", and a record below the
// minimum its pattern (and view) has in the thresholds file is not made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "host/outputs/consistency_source.h"
#include "host/outputs/event_detector.h"
#include "host/outputs/json_lines.h"
#include "host/outputs/pattern_thresholds.h"
#include "host/outputs/view_channels.h"
#include "program/program_observer.h"
#include "program/settings.h"

namespace sonotrace::host {

// One event as its JSON record: type "event", pattern, slot, start_samples, peak_samples,
// peak_seconds (to the millisecond), end_samples, peak_likeness, and `with_view`: view
// (its name) and speed; then consistency when the event has one.
nlohmann::ordered_json EventRecord(const SoundEvent& event, int rate_hz, bool with_view = false);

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

  // The extra views' channels, read at every step (null: none; it must outlive the
  // report's steps and Finish).
  void SetViewSource(const ViewLikenessSource* source) { views_ = source; }
  // Each Slot's consistency, asked for near a sound (null: off; it must outlive the
  // report's steps and Finish).
  void SetConsistencySource(ConsistencySource* source);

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
  // A step with channels: a series per Slot and view in use.
  void ViewStep(int64_t position, std::span<const uint8_t> likeness,
                std::span<const uint8_t> patterns);

  std::function<void(const SoundEvent&)> listener_;
  PatternThresholds pattern_thresholds_;
  const ViewLikenessSource* views_ = nullptr;
  ConsistencySource* consistency_ = nullptr;
  bool viewed_ = false;             // the steps so far had channels: records name view and speed
  std::vector<SeriesTurn> series_;  // with channels, this step's: Slot * 3 + view
  EventDetector detector_;
  JsonLinesFile file_;
  std::string error_;
  std::function<void()> on_failure_;
};

}  // namespace sonotrace::host
