/*
 * Joins the BIOS tick word and timer channel 0's count into one 32-bit time, and turns the time
 * between two readings into a percentage. StartPreciseTimer has to run before readings, and
 * RestoreSystemTimer puts the channel back in mode 3.
 */
#include "engine/precise_timer.h"

namespace sonotrace {

void StartPreciseTimer(Program& program) {
  platform::Pc& pc = program.pc;
  // Mode 3 counts down by two and passes through its range twice per period; in mode 2 a count
  // marks one moment.
  pc.Out(kPitControlPort, kPitChannel0Mode2);
  pc.Out(kPitChannel0Port, 0);  // count 65536: the BIOS tick rate stays
  pc.Out(kPitChannel0Port, 0);
}

void RestoreSystemTimer(Program& program) {
  platform::Pc& pc = program.pc;
  pc.Out(kPitControlPort, kPitChannel0Mode3);
  pc.Out(kPitChannel0Port, 0);
  pc.Out(kPitChannel0Port, 0);
}

PreciseTime ReadPreciseTime(Program& program) {
  platform::Pc& pc = program.pc;
  pc.DisableInterrupts();
  pc.Out(kPicCommandPort, kPicReadRequests);
  pc.Out(kPitControlPort, kPitLatchChannel0);
  const uint8_t requests = pc.In(kPicCommandPort);
  const uint8_t count_low = pc.In(kPitChannel0Port);
  const uint8_t count_high = pc.In(kPitChannel0Port);
  // The channel counts down, so the complement gives elapsed clocks: count 0xFFF0 becomes 15.
  const auto elapsed_in_tick = static_cast<uint16_t>(~(count_low | (count_high << 8)));
  // The tick word is read with every line masked: the timer interrupt is its only writer.
  const uint8_t mask = pc.In(kPicMaskPort);
  pc.Out(kPicMaskPort, kPicMaskAll);
  uint16_t tick = pc.ReadWord(platform::kBiosTickCount);
  pc.Out(kPicMaskPort, mask);
  pc.EnableInterrupts();
  // With tick 7 and a request pending, 10 elapsed clocks give tick 8; at 60000 the request came
  // after the latch, so 7 stays.
  if ((requests & kTimerRequestBit) != 0 && elapsed_in_tick <= kJustWrappedClocks) {
    ++tick;
  }
  return (static_cast<uint32_t>(tick) << 16) | elapsed_in_tick;
}

uint16_t PercentForElapsed(uint32_t elapsed_clocks) {
  if (elapsed_clocks == 0) return kPercentForNoTime;
  const uint32_t quotient = kPercentNumerator / elapsed_clocks;
  // Keeps the unsigned subtraction from wrapping; 49715 clocks give quotient 100, hence 95.
  if (quotient < kPercentMargin) return 0;
  const uint32_t percent = quotient - kPercentMargin;
  return percent > kPercentForNoTime ? kPercentForNoTime : static_cast<uint16_t>(percent);
}

uint16_t PerformancePercent(Program& program) {
  const PreciseTime old = program.timing.turn_start_time;
  const PreciseTime now = ReadPreciseTime(program);
  program.timing.turn_start_time = now;
  return PercentForElapsed(now - old);  // modulo 2^32: a wrap between the two is harmless
}

}  // namespace sonotrace
