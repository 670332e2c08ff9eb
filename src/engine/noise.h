// The noise generator: a 16-bit shift register (taps at bits 12, 3 and 1) whose sequence
// runs on through the whole run of the program. It fills the window at every comparison
// start, so that each Slot starts near chance, and gives the benchmark its test bits.
#pragma once

#include <cstdint>
#include <span>

#include "program/program.h"
#include "program/timing_state.h"

namespace sonotrace {

uint16_t NextNoiseWord(TimingState& timing);
uint16_t NextNoiseWord(Program& program);
// Word i of the destination (little-endian, 2 bytes each) := NextNoiseWord, for i = 0 to
// words - 1; never past the destination.
void FillWithNoise(TimingState& timing, std::span<uint8_t> destination, std::size_t words);
void FillWithNoise(Program& program, std::span<uint8_t> destination, std::size_t words);

}  // namespace sonotrace
