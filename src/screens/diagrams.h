// The scrolling Likeness diagrams of the comparison screen: one band per Slot, six on the
// left half (Slots 0..5) and six on the right (Slots 6..11), moved one pixel to the left per
// turn with only the newest column of each half drawn.
#pragma once

#include <cstdint>

#include "program/program.h"

namespace sonotrace {

inline constexpr uint32_t kBandLines = 56;
inline constexpr uint32_t kSlotsPerHalf = 6;
inline constexpr uint8_t kTurnsPerSecond = 24;

// One turn: ScrollPosition on by one (jumping between the two copies of the strip), the
// display moved, and the newest columns drawn: separator, grid, second marks, threshold
// marks and Likeness bars; every eighth turn the finished bytes go to the other copy.
void AdvanceDiagrams(Program& program);

}  // namespace sonotrace
