/*
 * Smooths a block of pattern samples in place, derives slope bits from it in the window's storage,
 * and copies them to an image place only when their zero count is in range.
 */
#include "engine/pattern_image.h"

#include <algorithm>

#include "engine/sample_bytes.h"
#include "engine/slope_bits.h"
#include "engine/smoothing.h"

namespace sonotrace {

bool BuildPatternImageFromSamples(ConditioningState& state, const BitCountTable& table,
                                  WorkArea work_area, std::span<uint8_t> sample_bytes,
                                  std::size_t k) {
  // Checked before any write, so a refusal here leaves samples, state and window untouched; k
  // counts from 1.
  if (sample_bytes.size() < kPatternSampleBytes || k < 1 || k > kImageCount) return false;
  sample_bytes = sample_bytes.first(kPatternSampleBytes);

  // Seeding both history values with the first sample keeps earlier audio out of the smoothing.
  const int16_t first = LoadSample(sample_bytes.data());
  state.two_back = first;
  state.one_back = first;
  SmoothBlock(state, sample_bytes);

  // The slope state is not reset: the first bit depends on whatever came before.
  const std::span<uint8_t, kWindowBytes> scratch = work_area.Window();
  MakeSlopeBits(state, sample_bytes, kPatternSamples / kSamplesPerSlopeGroup, scratch);

  const uint16_t zeros = CountZeroBits(table, scratch);
  // Both limits pass: 8732 and 9699 are accepted, 8731 and 9700 refused.
  if (zeros < kMinAcceptableZeroBits || zeros > kMaxAcceptableZeroBits) return false;
  std::ranges::copy(scratch, work_area.Image(k).begin());
  return true;
}

bool BuildPatternImageFromSamples(Program& program, std::span<uint8_t> sample_bytes,
                                  std::size_t k) {
  return BuildPatternImageFromSamples(program.conditioning, program.conditioning.bit_count_table,
                                      WorkAreaOf(program), sample_bytes, k);
}

}  // namespace sonotrace
