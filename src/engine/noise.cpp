/*
 * Steps a 16-bit shift register held in TimingState, one shift per word, and fills buffers with
 * its successive states, so each call carries on where the last one stopped.
 */
#include "engine/noise.h"

#include "engine/sample_bytes.h"

namespace sonotrace {

uint16_t NextNoiseWord(TimingState& timing) {
  const uint16_t s = timing.noise_state;
  // State 0x0002 gives feedback 1 and the next word 0x8001.
  const unsigned feedback = ((s >> 12) ^ (s >> 3) ^ (s >> 1)) & 1;
  timing.noise_state = static_cast<uint16_t>((feedback << 15) | (s >> 1));
  return timing.noise_state;
}

uint16_t NextNoiseWord(Program& program) { return NextNoiseWord(program.timing); }

void FillWithNoise(TimingState& timing, std::span<uint8_t> destination, std::size_t words) {
  // An odd last byte stays untouched.
  if (words > destination.size() / 2) words = destination.size() / 2;
  for (std::size_t i = 0; i < words; ++i)
    StoreWord(destination.data() + 2 * i, NextNoiseWord(timing));
}

void FillWithNoise(Program& program, std::span<uint8_t> destination, std::size_t words) {
  FillWithNoise(program.timing, destination, words);
}

}  // namespace sonotrace
