// Machine time as the program can see it: the BIOS tick count (about 18.2 ticks a second),
// used to bound the waits for the card.
#pragma once

#include <cstdint>

#include "program/program.h"

namespace sonotrace {

// The system timer's tick rate: 1,193,182 Hz divided by 65,536.
inline constexpr uint64_t kTimerClockHz = 1'193'182;
inline constexpr uint64_t kTimerClocksPerTick = 65'536;
// The BIOS starts counting again at midnight, after this many ticks.
inline constexpr uint32_t kBiosTicksPerDay = 0x1800B0;

// The smallest number of whole ticks that lasts at least `milliseconds`.
constexpr uint32_t TicksForMilliseconds(uint64_t milliseconds) {
  const uint64_t per = kTimerClocksPerTick * 1000;
  return static_cast<uint32_t>((milliseconds * kTimerClockHz + per - 1) / per);
}

// Ticks from `start` to `now`, across a midnight reset of the count.
constexpr uint32_t TicksBetween(uint32_t start, uint32_t now) {
  if (now >= start) return now - start;
  return now + (kBiosTicksPerDay - start);
}

// The 32-bit tick count at 0040:006C, read whole with interrupts off; a tick that is due is
// taken first, however long the program computed without letting the PC run.
uint32_t ReadBiosTicks(Program& program);
// Ticks from `start` to now (ReadBiosTicks).
uint32_t TicksSince(Program& program, uint32_t start);

// The ticks a wait loop has seen pass, counted by the changes of the count's low word, read
// after each Idle. One word is one read, so it needs no CLI and STI (each of which lets the
// PC serve its devices), and every tick changes it, the reset at midnight as well. Two ticks
// between two readings count as one: a bound counted so never ends early.
class TickWatch {
 public:
  // Starts from the count as ReadBiosTicks reads it: a tick that is due is taken first.
  explicit TickWatch(Program& program);
  // Reads the low word again: the ticks seen since the start.
  uint32_t Seen();

 private:
  Program& program_;
  uint16_t last_low_;
  uint32_t seen_ = 0;
};

}  // namespace sonotrace
