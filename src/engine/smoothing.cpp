#include "engine/smoothing.h"

#include <algorithm>
#include <array>

#include "engine/sample_bytes.h"
#include "platform/vector_clones.h"

namespace sonotrace {
namespace {

// Samples are taken into local arrays a chunk at a time: there the passes read inputs that no
// output overwrites, so each pass is a plain three-tap filter that the compiler vectorises.
constexpr std::size_t kChunkSamples = 256;

// One pass over `count` samples: `in` holds the running pair (two back, one back) and then
// the inputs. Right shifts of negative values floor, as the arithmetic shift of the 16-bit
// original does (guaranteed since C++20); every intermediate stays within int16_t.
SONOTRACE_VECTOR_CLONES void SmoothingPass(const int16_t* in, int16_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = static_cast<int16_t>((((in[i] >> 1) + (in[i + 2] >> 1)) >> 1) + (in[i + 1] >> 1));
  }
}

}  // namespace

void SmoothBlock(ConditioningState& state, std::span<uint8_t> sample_bytes) {
  // Both passes start from the state as the block found it. Within the block each pass runs
  // on its own pair: the first on the raw inputs, the second on the first's outputs. The
  // state then keeps the second pass's pair, the last two outputs of the first pass.
  std::array<int16_t, 2 + kChunkSamples> raw;    // the first pass's pair, then its inputs
  std::array<int16_t, 2 + kChunkSamples> first;  // the second pass's pair, then its inputs
  std::array<int16_t, kChunkSamples> second;
  raw[0] = first[0] = state.two_back;
  raw[1] = first[1] = state.one_back;
  std::size_t remaining = sample_bytes.size() / 2;
  uint8_t* bytes = sample_bytes.data();
  while (remaining > 0) {
    const std::size_t count = std::min(remaining, kChunkSamples);
    LoadSamples(bytes, std::span(raw).subspan(2, count));
    SmoothingPass(raw.data(), first.data() + 2, count);
    SmoothingPass(first.data(), second.data(), count);
    StoreSamples(std::span(second).first(count), bytes);
    // The pairs run on into the next chunk: the last two entries of each array.
    raw[0] = raw[count];
    raw[1] = raw[count + 1];
    first[0] = first[count];
    first[1] = first[count + 1];
    bytes += 2 * count;
    remaining -= count;
  }
  state.two_back = first[0];
  state.one_back = first[1];
}

void SmoothBlock(Program& program, std::span<uint8_t> sample_bytes) {
  SmoothBlock(program.conditioning, sample_bytes);
}

}  // namespace sonotrace
