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
// One line per entry, "1 pattern: 123 %" and "12 patterns: 23456 %", each ended by "\n",
// then "kernel: NAME (...)" with the kernel implementation this run uses.
std::string FormatBenchmarkReport(const PerformanceTable& table);

}  // namespace sonotrace
