// The performance benchmark: one timed turn of conditioning plus one kernel call for every
// kernel this processor has, stored in the PerformanceTable as per cent of the real-time
// need (entry n - 1 for n patterns; 0 where nothing can be measured).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "program/program.h"

namespace sonotrace {

using PerformanceTable = std::array<uint16_t, 12>;

// Needs hardware.mmx_present as start-up found it. Uses the comparison work area, so it
// runs only once the voice test is over.
void RunBenchmark(Program& program);

// For `sonotrace --benchmark`: finds MMX as start-up does (CPUID present and feature bit
// 23), warms up with untimed turns, runs the benchmark and returns the table.
PerformanceTable RunBenchmarkReport(Program& program);
// The same margins without the 16-bit field's limit, each from as many turns as last at
// least one BIOS tick of timer clocks, so that a turn shorter than a clock still counts;
// entries the processor cannot measure are 0, as in the table. For `--benchmark`: on a
// fast processor every entry of the table is 65535 %.
// `min_clocks` is that tick's worth (a test takes fewer).
using TrueMargins = std::array<double, 12>;
inline constexpr uint32_t kTrueMarginClocks = 65'536;
TrueMargins MeasureTrueMargins(Program& program, uint32_t min_clocks = kTrueMarginClocks);

// One line per entry, "1 pattern: 123 %" and "12 patterns: 23456 %", each ended by "\n",
// then "kernel: NAME (...)" with the kernel implementation this run uses. With `margins`,
// each line adds this computer's margin: "1 pattern: 65535 % (this computer: 181230 %)".
std::string FormatBenchmarkReport(const PerformanceTable& table,
                                  const TrueMargins* margins = nullptr);

}  // namespace sonotrace
