// The precise timer: timer channel 0 in mode 2 counts single clocks (about 1.19318 MHz)
// between the BIOS ticks, and a reading joins the tick word and the count into one 32-bit
// time. PerformancePercent turns the time since TurnStartTime into the per cent of the
// real-time need that the program shows.
#pragma once

#include <cstdint>

#include "program/program.h"
#include "program/timing_state.h"

namespace sonotrace {

// clang-format off
inline constexpr uint16_t kPicCommandPort    = 0x20;  // first interrupt controller
inline constexpr uint16_t kPicMaskPort       = 0x21;
inline constexpr uint16_t kPitChannel0Port   = 0x40;
inline constexpr uint16_t kPitControlPort    = 0x43;
inline constexpr uint8_t kPicReadRequests    = 0x0A;  // OCW3: next read gives the IRR
inline constexpr uint8_t kPitLatchChannel0   = 0x00;  // counter latch command, channel 0
inline constexpr uint8_t kPitChannel0Mode2   = 0x34;  // low then high byte, rate generator
inline constexpr uint8_t kPitChannel0Mode3   = 0x36;  // low then high byte, square wave
inline constexpr uint8_t kPicMaskAll         = 0xFF;
inline constexpr uint8_t kTimerRequestBit    = 0x01;  // IRQ 0 in the IRR
// A count this close after the reload means the channel has just wrapped: a pending timer
// request then belongs to the new period, whose tick the BIOS has not counted yet.
inline constexpr uint16_t kJustWrappedClocks = 255;
// 100 times one block of 256 samples at 6144 Hz, in timer clocks.
inline constexpr uint32_t kPercentNumerator = 4'971'583;
inline constexpr uint32_t kPercentMargin = 5;
// What a run shorter than one clock gives: the largest value, as any too large quotient.
inline constexpr uint16_t kPercentForNoTime = 65'535;
// clang-format on

void StartPreciseTimer(Program& program);
void RestoreSystemTimer(Program& program);
PreciseTime ReadPreciseTime(Program& program);

// The percentage for a run of `elapsed_clocks`: 4971583 div elapsed minus 5, 0 below that;
// 65535 for 0 clocks and whenever the quotient does not fit 16 bits.
uint16_t PercentForElapsed(uint32_t elapsed_clocks);
// Measures from TurnStartTime to now and moves TurnStartTime to now.
uint16_t PerformancePercent(Program& program);

}  // namespace sonotrace
