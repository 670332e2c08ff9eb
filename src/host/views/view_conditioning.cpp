/*
 * Smooths 16-bit samples and packs one slope bit per sample, in one of two interchangeable ways. A
 * ViewConditioner carries its filter state from block to block, so its blocks must come in input
 * order; MakeViewImage runs the same code over a whole pattern with a state that lives only for
 * the call.
 */
#include "host/views/view_conditioning.h"

#include <vector>

#include "engine/sample_bytes.h"
#include "engine/slope_bits.h"
#include "engine/smoothing.h"

namespace sonotrace::host::views {
namespace {

// Samples as the little-endian bytes the engine's conditioning works on in place.
void ToBytes(std::span<const int16_t> samples, std::span<uint8_t> bytes) {
  StoreSamples(samples, bytes.data());
}

void SpecifiedSlopeBits(ConditioningState& state, std::span<const int16_t> samples,
                        std::span<uint8_t> destination) {
  // SmoothBlock works in place, so it gets a copy and the caller's samples stay as they are.
  std::vector<uint8_t> bytes(samples.size() * 2);
  ToBytes(samples, bytes);
  SmoothBlock(state, bytes);
  MakeSlopeBits(state, bytes, samples.size() / kSamplesPerSlopeGroup, destination);
}

}  // namespace

void SignedSlopeBits(int16_t& two_back, int16_t& one_back, int16_t& previous,
                     std::span<const int16_t> samples, std::span<uint8_t> destination) {
  const std::size_t groups = samples.size() / kSamplesPerSlopeGroup;
  if (destination.size() < groups * 2) return;  // a caller's sizing fault
  for (std::size_t group = 0; group < groups; ++group) {
    uint16_t word = 0;
    for (int j = 0; j < kSamplesPerSlopeGroup; ++j) {
      const int16_t sample = samples[group * kSamplesPerSlopeGroup + static_cast<std::size_t>(j)];
      // The program's filter, once: floor shifts, every intermediate within int16_t.
      const auto smoothed =
          static_cast<int16_t>((((two_back >> 1) + (sample >> 1)) >> 1) + (one_back >> 1));
      // The pair holds raw samples, not smoothed ones. Saving one_back first matters: the other
      // order would put the new sample in both.
      two_back = one_back;
      one_back = sample;
      // The group's first sample is its word's bit 15, its last bit 0.
      if (smoothed > previous) word = static_cast<uint16_t>(word | (1u << (15 - j)));
      previous = smoothed;
    }
    // Words go in from the back: of 16 groups the oldest lands at byte 30 and the newest at byte
    // 0.
    StoreWord(destination.data() + (groups - 1 - group) * 2, word);
  }
}

void ViewConditioner::Block(std::span<const int16_t, kBlockSamples> samples,
                            std::span<uint8_t, kHeadBytes> head) {
  if (kind_ == Conditioning::kSpecified) {
    SpecifiedSlopeBits(specified_, samples, head);
  } else {
    SignedSlopeBits(two_back_, one_back_, previous_, samples, head);
  }
}

void MakeViewImage(Conditioning kind, std::span<const int16_t, kPatternSamples> samples,
                   std::span<uint8_t, kImageBytes> image) {
  const int16_t first = samples[0];
  if (kind == Conditioning::kSpecified) {
    ConditioningState state{};
    state.two_back = first;
    state.one_back = first;
    state.slope = 0;
    SpecifiedSlopeBits(state, samples, image);
  } else {
    // With both earlier samples equal to the first, say 100, the filter starts at 50 + 50 = 100
    // instead of climbing from 0.
    int16_t two_back = first;
    int16_t one_back = first;
    int16_t previous = 0;
    SignedSlopeBits(two_back, one_back, previous, samples, image);
  }
}

}  // namespace sonotrace::host::views
