// The state of the running comparison, shared by its start, its loop, the coincidence
// handling and the comparison screen.
#pragma once

#include <array>
#include <cstdint>

#include "program/catalogue.h"
#include "program/check_file_state.h"
#include "program/settings.h"

namespace sonotrace {

enum class StepVariant : uint8_t {
  kOnePattern,
  kUpToFive,
  kSix,
  kSeven,
  kEight,
  kNine,
  kTen,
  kEleven,
  kTwelve,
};

struct SlotLevel {
  uint8_t likeness = 0;         // latest Likeness 0..54
  uint8_t above_threshold = 0;  // 0 or 1
};

// Per Slot: the sum, maximum and minimum of the 256 counts of the last step.
struct SlotStats {
  uint32_t sum = 0;
  uint16_t maximum = 0;
  uint16_t minimum = 0;
  friend bool operator==(const SlotStats&, const SlotStats&) = default;
};

struct ComparisonState {
  StepVariant step_variant = StepVariant::kUpToFive;
  std::array<SlotLevel, kMaxSlots> slot_levels{};
  std::array<uint16_t, kMaxSlots> coincidence_counts{};
  DateTimeStamp start_stamp{};
  DateTimeStamp now_stamp{};
  uint32_t scroll_position = 91'520;
  uint8_t second_mark_countdown = 24;
  uint8_t no_scroll_counter = 3;
  std::array<SlotStats, kMaxSlots> slot_stats{};
  CheckFileState check_file;
  // In auto-exit mode, the pattern whose coincidence ends the run while its files are
  // written: a file error then still ends with its number, the match being found. 0 else.
  uint8_t ending_pattern = 0;
};

}  // namespace sonotrace
