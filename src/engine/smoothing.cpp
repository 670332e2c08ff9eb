#include "engine/smoothing.h"

#include "engine/sample_bytes.h"

namespace sonotrace {
namespace {

// One pass from the running pair (two_back, one_back); the pair is left as the last two
// inputs of the pass. Right shifts of negative values floor, as the arithmetic shift of
// the 16-bit original does (guaranteed since C++20).
void SmoothingPass(std::span<uint8_t> sample_bytes, int16_t& two_back, int16_t& one_back) {
  int a = two_back;
  int b = one_back;
  const std::size_t count = sample_bytes.size() / 2;
  uint8_t* bytes = sample_bytes.data();
  for (std::size_t i = 0; i < count; ++i) {
    const int x = LoadSample(bytes + 2 * i);
    const int y = (((a >> 1) + (x >> 1)) >> 1) + (b >> 1);  // stays within int16_t
    StoreSample(bytes + 2 * i, static_cast<int16_t>(y));
    a = b;
    b = x;  // the input, not the output, runs on
  }
  two_back = static_cast<int16_t>(a);
  one_back = static_cast<int16_t>(b);
}

}  // namespace

void SmoothBlock(ConditioningState& state, std::span<uint8_t> sample_bytes) {
  // Both passes start from the state as the block found it; the state then keeps the second
  // pass's pair, the last two outputs of the first pass.
  int16_t first_two_back = state.two_back;
  int16_t first_one_back = state.one_back;
  SmoothingPass(sample_bytes, first_two_back, first_one_back);
  SmoothingPass(sample_bytes, state.two_back, state.one_back);
}

void SmoothBlock(Program& program, std::span<uint8_t> sample_bytes) {
  SmoothBlock(program.conditioning, sample_bytes);
}

}  // namespace sonotrace
