// One event: a sound found in a Slot's Likeness series, as --events writes it.
#pragma once

#include <cstdint>
#include <optional>

#include "host/outputs/view_channels.h"

namespace sonotrace::host {

struct SoundEvent {
  uint8_t pattern = 0;
  uint8_t slot = 0;
  int64_t start_samples = 0;  // the first turn at or above the threshold in the peak's window
  int64_t peak_samples = 0;   // the middle of the event's highest turns: where the copy ends
  int64_t end_samples = 0;    // the last turn at or above the threshold in the peak's window
  uint8_t peak_likeness = 0;
  // With extra views or speeds: the view whose series made the record, and the first speed
  // of that view (in channel order) that has the peak's Likeness at the peak turn.
  EventView view = EventView::kSpecified;
  double speed = 1.0;
  // With the consistency check: the Slot's consistency three turns after the peak.
  std::optional<int> consistency{};

  bool operator==(const SoundEvent&) const = default;
};

}  // namespace sonotrace::host
