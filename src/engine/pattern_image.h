// Building a pattern's PatternImage: its samples smoothed and turned into 18432 slope bits,
// accepted only with close to half of the bits 0 (a silent recording gives nearly all 0).
#pragma once

#include <cstdint>
#include <span>

#include "engine/bit_count.h"
#include "engine/work_area.h"
#include "library/pattern_file.h"
#include "program/conditioning_state.h"
#include "program/pattern_file_layout.h"
#include "program/program.h"

namespace sonotrace {

// Where ReadPatternSamples leaves the samples in the PatternBuffer.
inline constexpr uint32_t kPatternSamplesAddress = kPatternBufferAddress + kPatternSamplesSkipBytes;
static_assert(kPatternSamplesAddress + kPatternSampleBytes <=
              kPatternBufferAddress + kPatternBufferBytes);

// The acceptable zero-bit counts: 9216 (half) - 484 up to 9216 + 483.
inline constexpr uint16_t kMinAcceptableZeroBits = 8'732;
inline constexpr uint16_t kMaxAcceptableZeroBits = 9'699;

struct PatternImageResult {
  bool accepted = false;
  uint8_t pattern = 0;  // the PatternNumber that was imaged
};

// Smooths the 18432 samples in place (from the state (first, first)), makes their slope
// bits in the window's storage as scratch and, when the zero count is acceptable, copies
// them into PatternImage k (1..12). A refused image leaves PatternImage k as it was; the
// window is overwritten either way (it is filled with noise after all images are built).
bool BuildPatternImageFromSamples(ConditioningState& state, const BitCountTable& table,
                                  WorkArea work_area, std::span<uint8_t> sample_bytes,
                                  std::size_t k);
bool BuildPatternImageFromSamples(Program& program, std::span<uint8_t> sample_bytes, std::size_t k);

// Reads pattern n's file (a failure ends the program through FileErrorExit) and builds
// PatternImage k from it. Needs FillBitCountTable first.
PatternImageResult BuildPatternImage(Program& program, uint8_t n, uint8_t k);

}  // namespace sonotrace
