// The frame shared by the fast kernels. After move j (1..256) of a kernel call, window bit w
// is bit 256 - j + w of the SignWindow as the call found it. So instead of moving the
// window 256 times, the fast kernels make eight copies of the SignWindow shifted down by
// 0..7 bits; the window after any move then starts at a whole byte of one of them, and its
// count against an image is a plain XOR and population count over 2304 bytes. At the end
// the SignWindow is put in the state the 256 moves leave: the head is the window's lowest
// 256 bits, everything else 32 bytes higher, the old top 256 bits gone and the head 0.
//
// Each implementation supplies CountEightShifts and instantiates RunShiftedKernel in a
// function compiled for its instruction set.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "engine/kernels/kernel.h"

namespace sonotrace::kernels {

inline constexpr int kShiftedCopies = 8;
inline constexpr std::size_t kSignWindowQuarters = kSignWindowBytes / 8;  // 292
inline constexpr std::size_t kWindowQuarters = kWindowBytes / 8;          // 288

// Copy b holds at bit t the SignWindow's bit t + b (0 past its top).
struct alignas(64) ShiftedWindows {
  std::array<std::array<uint8_t, kSignWindowBytes>, kShiftedCopies> copies{};
};

inline uint64_t LoadUnaligned64(const uint8_t* bytes) {
  uint64_t value = 0;
  std::memcpy(&value, bytes, sizeof value);  // the host is little-endian, as the PC
  return value;
}

inline void StoreUnaligned64(uint8_t* bytes, uint64_t value) {
  std::memcpy(bytes, &value, sizeof value);
}

[[gnu::always_inline]] inline void MakeShiftedWindows(const uint8_t* sign_window,
                                                      ShiftedWindows& shifted) {
  std::memcpy(shifted.copies[0].data(), sign_window, kSignWindowBytes);
  for (int b = 1; b < kShiftedCopies; ++b) {
    uint8_t* copy = shifted.copies[b].data();
    // Without a test in the loop it runs in vector registers where the target has them.
    for (std::size_t i = 0; i + 1 < kSignWindowQuarters; ++i) {
      const uint64_t low = LoadUnaligned64(sign_window + 8 * i);
      const uint64_t high = LoadUnaligned64(sign_window + 8 * i + 8);
      StoreUnaligned64(copy + 8 * i, (low >> b) | (high << (64 - b)));
    }
    const std::size_t last = kSignWindowQuarters - 1;
    StoreUnaligned64(copy + 8 * last, LoadUnaligned64(sign_window + 8 * last) >> b);
  }
}

// The SlotStats of 256 counts given as differences over `counted_bits` bits: as they are, or
// as agreements (counted_bits - d, so the maximum comes from the smallest d). One pass
// without a branch per count: a branch per count cost the fast kernels a fifth of their time.
[[gnu::always_inline]] inline void StatsOfCounts(bool agreements, uint32_t counted_bits,
                                                 const std::array<uint32_t, kMoves>& differences,
                                                 SlotStats& stats) {
  uint32_t sum = 0;
  uint32_t smallest = kMaxCount;
  uint32_t largest = 0;
  for (const uint32_t d : differences) {
    sum += d;
    smallest = d < smallest ? d : smallest;
    largest = d > largest ? d : largest;
  }
  if (agreements) {
    stats.sum = kMoves * counted_bits - sum;
    stats.maximum = static_cast<uint16_t>(counted_bits - smallest);
    stats.minimum = static_cast<uint16_t>(counted_bits - largest);
  } else {
    stats.sum = sum;
    stats.maximum = static_cast<uint16_t>(largest);
    stats.minimum = static_cast<uint16_t>(smallest);
  }
}

// The SlotStats of the 256 counts, differences[s] being the count of the window that
// starts at bit s (the state after move 256 - s). The order of the moves does not change
// a sum, a maximum or a minimum, so this is the rule of AddCount from StartStats in one
// pass that the compiler can keep in vector registers.
[[gnu::always_inline]] inline void StatsOfDifferences(
    int kernel, const std::array<uint32_t, kMoves>& differences, SlotStats& stats) {
  StatsOfCounts(kernel == 1, kMaxCount, differences, stats);
}

[[gnu::always_inline]] inline void FinishMoves(uint8_t* sign_window) {
  std::memmove(sign_window + kHeadBytes, sign_window, kWindowBytes);
  std::memset(sign_window, 0, kHeadBytes);
}

// CountEightShifts(shifted, byte_offset, image, differences) sets differences[b] to the
// number of differing bits between the 2304 bytes of copy b from byte_offset and the image.
template <typename CountEightShifts>
[[gnu::always_inline]] inline void RunShiftedKernel(int patterns, WorkAreaSpan work_area,
                                                    SlotStatsBlock& stats,
                                                    CountEightShifts count_eight_shifts) {
  const int kernel = KernelPatterns(patterns);
  uint8_t* sign_window = work_area.data();
  ShiftedWindows shifted;
  MakeShiftedWindows(sign_window, shifted);

  for (int p = 0; p < kernel; ++p) {
    const uint8_t* image = sign_window + kSignWindowBytes + p * kImageBytes;
    // differences[s]: the count with the window starting at bit s of the old SignWindow,
    // which is its state after move 256 - s.
    std::array<uint32_t, kMoves> differences{};
    for (std::size_t byte_offset = 0; byte_offset < kHeadBytes; ++byte_offset) {
      uint32_t eight[kShiftedCopies] = {};
      count_eight_shifts(shifted, byte_offset, image, eight);
      for (int b = 0; b < kShiftedCopies; ++b) differences[byte_offset * 8 + b] = eight[b];
    }
    StatsOfDifferences(kernel, differences, stats[p]);
  }
  FinishMoves(sign_window);
}

}  // namespace sonotrace::kernels
