// The correlation kernels: each moves the 256 head bits of the SignWindow into the window,
// one bit at a time, and after every move counts the window against PatternImages 1..N,
// keeping per Slot the sum, maximum and minimum of the 256 counts. The one-pattern kernel
// counts agreeing bits, the kernels of 5..12 patterns differing bits.
//
// Every implementation takes the same arguments and must leave the same work area and the
// same SlotStats as the reference; the registry (registry.h) picks one for this processor.
#pragma once

#include <array>
#include <cstdint>

#include "engine/bit_count.h"
#include "engine/work_area.h"
#include "program/comparison_state.h"

namespace sonotrace::kernels {

using SlotStatsBlock = std::array<SlotStats, kMaxSlots>;

// `patterns` is 1 (the one-pattern kernel, agreements, counted with the BitCountTable) or
// 5..12 (differences). Values 2..4 run the 5-pattern kernel and values above 12 the
// 12-pattern one, so that no caller's slip reads or writes past the work area.
using KernelFunction = void (*)(int patterns, WorkAreaSpan work_area, const BitCountTable& table,
                                SlotStatsBlock& stats);

inline constexpr int kMoves = kBlockSamples;  // one-bit moves per call
inline constexpr uint16_t kMaxCount = kImageBits;

// The kernel sizes that exist: 1 and 5..12.
inline constexpr int KernelPatterns(int patterns) {
  if (patterns <= 1) return 1;
  if (patterns <= 5) return 5;
  return patterns > 12 ? 12 : patterns;
}

// Step 2c of every kernel, and the start values of step 1.
inline void StartStats(SlotStats& stats) {
  stats.sum = 0;
  stats.maximum = 0;
  stats.minimum = 65535;
}
inline void AddCount(SlotStats& stats, uint16_t count) {
  stats.sum += count;
  if (count > stats.maximum) stats.maximum = count;
  if (count <= stats.minimum) stats.minimum = count;
}

// The implementations (reference.cpp, portable.cpp; popcnt.cpp, avx2.cpp, avx512.cpp on x86;
// neon.cpp on 64-bit ARM).
void RunReferenceKernel(int patterns, WorkAreaSpan work_area, const BitCountTable& table,
                        SlotStatsBlock& stats);
void RunPortableKernel(int patterns, WorkAreaSpan work_area, const BitCountTable& table,
                       SlotStatsBlock& stats);
void RunPopcntKernel(int patterns, WorkAreaSpan work_area, const BitCountTable& table,
                     SlotStatsBlock& stats);
void RunAvx2Kernel(int patterns, WorkAreaSpan work_area, const BitCountTable& table,
                   SlotStatsBlock& stats);
void RunAvx512Kernel(int patterns, WorkAreaSpan work_area, const BitCountTable& table,
                     SlotStatsBlock& stats);
void RunNeonKernel(int patterns, WorkAreaSpan work_area, const BitCountTable& table,
                   SlotStatsBlock& stats);

}  // namespace sonotrace::kernels
