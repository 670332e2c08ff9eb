/*
 * Reads the tick count in two ways: whole, as two words joined with interrupts off, or as single
 * low-word reads that TickWatch compares with the last one seen.
 */
#include "audio/bios_ticks.h"

namespace sonotrace {

uint32_t ReadBiosTicks(Program& program) {
  platform::Pc& pc = program.pc;
  // The timer interrupt writes the count; with interrupts off its four bytes are one value.
  const bool were_enabled = pc.InterruptsEnabled();
  pc.DisableInterrupts();
  const uint32_t ticks = pc.ReadWord(platform::kBiosTickCount) |
                         (static_cast<uint32_t>(pc.ReadWord(platform::kBiosTickCount + 2)) << 16);
  // Interrupts go back on only if they were on before, so a caller's own interrupts-off stretch
  // survives the read.
  if (were_enabled) pc.EnableInterrupts();
  return ticks;
}

uint32_t TicksSince(Program& program, uint32_t start) {
  return TicksBetween(start, ReadBiosTicks(program));
}

TickWatch::TickWatch(Program& program)
    : program_(program), last_low_(static_cast<uint16_t>(ReadBiosTicks(program))) {}

uint32_t TickWatch::Seen() {
  const uint16_t low = program_.pc.ReadWord(platform::kBiosTickCount);
  if (low != last_low_) {
    last_low_ = low;
    ++seen_;
  }
  return seen_;
}

}  // namespace sonotrace
