#include "engine/slope_bits.h"

#include "engine/sample_bytes.h"

namespace sonotrace {

void MakeSlopeBits(ConditioningState& state, std::span<const uint8_t> smoothed_bytes,
                   std::size_t groups, std::span<uint8_t> destination) {
  if (smoothed_bytes.size() < groups * kSamplesPerSlopeGroup * 2 ||
      destination.size() < groups * 2) {
    return;  // a caller's sizing fault; never write past either buffer
  }
  uint16_t previous = state.slope;
  const uint8_t* source = smoothed_bytes.data();
  for (std::size_t group = 0; group < groups; ++group) {
    uint16_t word = 0;
    for (int i = 0; i < kSamplesPerSlopeGroup; ++i) {
      // Unsigned on purpose: a step from negative up to zero or above gives 0.
      const uint16_t value = LoadWord(source + 2 * i);
      word = static_cast<uint16_t>((word << 1) | (previous < value ? 1 : 0));
      previous = value;
    }
    StoreWord(destination.data() + (groups - 1 - group) * 2, word);
    source += 2 * kSamplesPerSlopeGroup;
  }
  state.slope = previous;
}

void MakeSlopeBits(Program& program, std::span<const uint8_t> smoothed_bytes, std::size_t groups,
                   std::span<uint8_t> destination) {
  MakeSlopeBits(program.conditioning, smoothed_bytes, groups, destination);
}

}  // namespace sonotrace
