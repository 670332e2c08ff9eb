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
// The same count read with interrupts left on, for a wait loop that lets the PC run (Idle)
// between its readings: no tick is left waiting there, and the reading costs no CLI and STI,
// each of which lets the PC serve its devices.
uint32_t PollBiosTicks(Program& program);
// Ticks from `start` to now (ReadBiosTicks).
uint32_t TicksSince(Program& program, uint32_t start);

}  // namespace sonotrace
