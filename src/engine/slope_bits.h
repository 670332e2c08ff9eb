// Slope bits: 1 where a smoothed sample lies above the previous one read as unsigned 16-bit
// numbers. Written one 16-bit word per group of 16 samples, the first group at the highest
// address, so that in the resulting bit string the newest sample is bit 0.
#pragma once

#include <cstdint>
#include <span>

#include "program/conditioning_state.h"
#include "program/program.h"

namespace sonotrace {

inline constexpr int kSamplesPerSlopeGroup = 16;

// Reads groups * 16 smoothed samples (little-endian bytes) and writes groups words (2 bytes
// each) into `destination`. The slope state runs on from the previous call.
void MakeSlopeBits(ConditioningState& state, std::span<const uint8_t> smoothed_bytes,
                   std::size_t groups, std::span<uint8_t> destination);
void MakeSlopeBits(Program& program, std::span<const uint8_t> smoothed_bytes, std::size_t groups,
                   std::span<uint8_t> destination);

}  // namespace sonotrace
