#include "engine/slope_bits.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "engine/sample_bytes.h"
#include "platform/vector_clones.h"

namespace sonotrace {
namespace {

// Samples are taken into a local array a chunk at a time, after the sample before them:
// the compares of neighbours, which no store can change, become vector compares into one
// byte per sample, and each group's 16 bytes are gathered into its word by two multiplies.
constexpr std::size_t kChunkGroups = 16;
constexpr std::size_t kChunkSamples = kChunkGroups * kSamplesPerSlopeGroup;

// Eight bytes of 0 or 1, the first at the lowest address, to the eight bits of one byte with
// the first byte's in bit 7: the product puts byte j's bit at bit 63 - j, and no two
// partial products meet at one bit, so nothing carries into the top byte.
uint8_t GatherBits(const uint8_t* flags) {
  uint64_t eight = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&eight, flags, sizeof eight);
  } else {
    for (int j = 0; j < 8; ++j) eight |= static_cast<uint64_t>(flags[j]) << (8 * j);
  }
  return static_cast<uint8_t>((eight * 0x8040201008040201u) >> 56);
}

// `values` holds the sample before and then `count` samples; one flag for each of them.
SONOTRACE_VECTOR_CLONES void MarkRises(const uint16_t* values, uint8_t* rises, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // Unsigned on purpose: a step from negative up to zero or above gives 0.
    rises[i] = values[i] < values[i + 1] ? 1 : 0;
  }
}

}  // namespace

void MakeSlopeBits(ConditioningState& state, std::span<const uint8_t> smoothed_bytes,
                   std::size_t groups, std::span<uint8_t> destination) {
  if (smoothed_bytes.size() < groups * kSamplesPerSlopeGroup * 2 ||
      destination.size() < groups * 2) {
    return;  // a caller's sizing fault; never write past either buffer
  }
  std::array<uint16_t, 1 + kChunkSamples> values;  // the sample before, then the chunk
  std::array<uint8_t, kChunkSamples> rises;        // 1 where a sample rises
  values[0] = state.slope;
  const uint8_t* source = smoothed_bytes.data();
  for (std::size_t group = 0; group < groups;) {
    const std::size_t count = std::min(groups - group, kChunkGroups);
    const std::size_t samples = count * kSamplesPerSlopeGroup;
    LoadWords(source, std::span(values).subspan(1, samples));
    MarkRises(values.data(), rises.data(), samples);
    for (std::size_t g = 0; g < count; ++g, ++group) {
      const uint8_t* flags = rises.data() + g * kSamplesPerSlopeGroup;
      const auto word = static_cast<uint16_t>(GatherBits(flags) << 8 | GatherBits(flags + 8));
      StoreWord(destination.data() + (groups - 1 - group) * 2, word);
    }
    values[0] = values[samples];  // the slope state runs on into the next chunk
    source += 2 * samples;
  }
  state.slope = values[0];
}

void MakeSlopeBits(Program& program, std::span<const uint8_t> smoothed_bytes, std::size_t groups,
                   std::span<uint8_t> destination) {
  MakeSlopeBits(program.conditioning, smoothed_bytes, groups, destination);
}

}  // namespace sonotrace
