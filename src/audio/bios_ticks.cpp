#include "audio/bios_ticks.h"

namespace sonotrace {

uint32_t ReadBiosTicks(Program& program) {
  platform::Pc& pc = program.pc;
  // The timer interrupt writes the count; with interrupts off its four bytes are one value.
  const bool were_enabled = pc.InterruptsEnabled();
  pc.DisableInterrupts();
  const uint32_t ticks = pc.ReadWord(platform::kBiosTickCount) |
                         (static_cast<uint32_t>(pc.ReadWord(platform::kBiosTickCount + 2)) << 16);
  if (were_enabled) pc.EnableInterrupts();
  return ticks;
}

uint32_t PollBiosTicks(Program& program) {
  platform::Pc& pc = program.pc;
  // Each word is one read; a tick between them shows as a changed high word (a carry or the
  // reset at midnight), and the pair is read again. Ticks come 55 ms apart, so the second
  // round agrees.
  uint16_t high = pc.ReadWord(platform::kBiosTickCount + 2);
  for (;;) {
    const uint16_t low = pc.ReadWord(platform::kBiosTickCount);
    const uint16_t high_after = pc.ReadWord(platform::kBiosTickCount + 2);
    if (high_after == high) return static_cast<uint32_t>(high) << 16 | low;
    high = high_after;
  }
}

uint32_t TicksSince(Program& program, uint32_t start) {
  return TicksBetween(start, ReadBiosTicks(program));
}

}  // namespace sonotrace
