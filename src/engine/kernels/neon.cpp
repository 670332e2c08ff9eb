// The fast kernel for 64-bit ARM processors: the shifted-copies frame with Advanced SIMD
// (NEON), 64 bytes a turn: VCNT counts the bits of each byte of window XOR image, two such
// counts are added as bytes (at most 16), and UADALP adds neighbouring bytes into 16-bit
// lanes, which cannot overflow (36 turns of at most 32 per lane: 1152).
#if defined(__aarch64__)
#include <arm_neon.h>

#include "engine/kernels/shifted_windows.h"

namespace sonotrace::kernels {
namespace {

inline uint32_t CountDifferences(const uint8_t* window, const uint8_t* image) {
  // Two byte counts (at most 8 each) are added as bytes before UADALP widens them, and two
  // accumulators keep neighbouring additions from waiting on each other.
  uint16x8_t low = vdupq_n_u16(0);
  uint16x8_t high = vdupq_n_u16(0);
  for (std::size_t i = 0; i < kWindowBytes; i += 64) {
    const uint8x16_t a = vcntq_u8(veorq_u8(vld1q_u8(window + i), vld1q_u8(image + i)));
    const uint8x16_t b = vcntq_u8(veorq_u8(vld1q_u8(window + i + 16), vld1q_u8(image + i + 16)));
    const uint8x16_t c = vcntq_u8(veorq_u8(vld1q_u8(window + i + 32), vld1q_u8(image + i + 32)));
    const uint8x16_t d = vcntq_u8(veorq_u8(vld1q_u8(window + i + 48), vld1q_u8(image + i + 48)));
    low = vpadalq_u8(low, vaddq_u8(a, b));
    high = vpadalq_u8(high, vaddq_u8(c, d));
  }
  return vaddlvq_u16(low) + vaddlvq_u16(high);
}

static_assert(kWindowBytes % 64 == 0, "the loop takes the window 64 bytes at a time");

}  // namespace

void RunNeonKernel(int patterns, WorkAreaSpan work_area, const BitCountTable& /*table*/,
                   SlotStatsBlock& stats) {
  RunShiftedKernel(patterns, work_area, stats,
                   [](const ShiftedWindows& shifted, std::size_t byte_offset, const uint8_t* image,
                      uint32_t(&differences)[kShiftedCopies]) {
                     for (int b = 0; b < kShiftedCopies; ++b) {
                       differences[b] =
                           CountDifferences(shifted.copies[b].data() + byte_offset, image);
                     }
                   });
}

}  // namespace sonotrace::kernels
#endif
