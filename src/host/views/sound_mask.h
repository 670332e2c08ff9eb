// The masked view's rule: which turns of a pattern (256-sample blocks, 32 image bytes each)
// hold its sound. Decided once per pattern image from the samples the image is made of.
//
// A turn's level is the mean square of its samples in dB (plus one, so digital silence is
// 0 dB). The pattern's floor is its 10 % quietest turn's level (the 8th lowest of 72). When
// no turn stands 12 dB above that floor the sound fills the window (or nothing stands out
// of it) and every turn counts, as in the specified view. Otherwise a turn holds sound when
// it lies at least 10 dB above the floor, and the turn on each side of such a turn counts
// too (an onset's first slopes and a decay's tail lie there).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/work_area.h"
#include "program/pattern_file_layout.h"

namespace sonotrace::host::views {

inline constexpr int kPatternTurns = kPatternSamples / kBlockSamples;  // 72
inline constexpr double kFillsWindowDb = 12.0;
inline constexpr double kSoundAboveFloorDb = 10.0;

// Turn t holds samples 256 t .. 256 t + 255 of the pattern.
std::array<bool, kPatternTurns> SoundTurns(std::span<const int16_t, kPatternSamples> samples);

// The mask of those turns: all 32 bytes of a sound turn 0xFF, the rest 0. The newest sample
// is bit 0 of an image, so turn t lies at bytes 32 (71 - t) .. 32 (71 - t) + 31.
void MakeSoundMask(std::span<const int16_t, kPatternSamples> samples,
                   std::span<uint8_t, kImageBytes> mask);

}  // namespace sonotrace::host::views
