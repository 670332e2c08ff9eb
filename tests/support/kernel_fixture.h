// A work area in ordinary memory and bit helpers for the kernel tests.
#pragma once

#include <array>
#include <cstdint>
#include <random>

#include "engine/bit_count.h"
#include "engine/kernels/kernel.h"
#include "engine/work_area.h"

namespace sonotrace::test_support {

struct WorkAreaBuffer {
  alignas(64) std::array<uint8_t, kWorkAreaBytes> bytes{};
  WorkAreaSpan Span() { return WorkAreaSpan(bytes); }
  WorkArea View() { return WorkArea(Span()); }
};

inline bool GetBit(std::span<const uint8_t> bits, std::size_t p) {
  return ((bits[p / 8] >> (p % 8)) & 1) != 0;
}
inline void SetBit(std::span<uint8_t> bits, std::size_t p, bool value) {
  if (value) {
    bits[p / 8] = static_cast<uint8_t>(bits[p / 8] | (1u << (p % 8)));
  } else {
    bits[p / 8] = static_cast<uint8_t>(bits[p / 8] & ~(1u << (p % 8)));
  }
}

// Random bytes whose bits are 1 with about `ones_in_256` / 256 chance each.
inline void FillRandom(std::span<uint8_t> bytes, std::mt19937_64& random, int ones_in_256 = 128) {
  for (uint8_t& byte : bytes) {
    uint8_t value = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (static_cast<int>(random() & 0xFF) < ones_in_256) value |= static_cast<uint8_t>(1 << bit);
    }
    byte = value;
  }
}

inline BitCountTable FilledBitCountTable() {
  BitCountTable table{};
  FillBitCountTable(table);
  return table;
}

// SlotStats that no kernel produces, to see which records a call left alone.
inline kernels::SlotStatsBlock SentinelStats() {
  kernels::SlotStatsBlock stats;
  stats.fill(SlotStats{.sum = 0xDEADBEEF, .maximum = 0x1234, .minimum = 0x4321});
  return stats;
}

}  // namespace sonotrace::test_support
