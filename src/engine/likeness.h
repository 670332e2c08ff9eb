// The Likeness of a Slot, 0..54: how far the best and the worst of a step's 256 counts
// stand out from the level of the others, both in per cent of that level, multiplied.
#pragma once

#include <cstdint>

#include "program/comparison_state.h"

namespace sonotrace {

inline constexpr uint8_t kMaxLikeness = 54;

uint8_t ComputeLikeness(const SlotStats& stats);

}  // namespace sonotrace
