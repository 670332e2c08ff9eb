// The fast kernel for processors with the POPCNT instruction: the shifted-copies frame,
// one population count per 64-bit word, compiled for POPCNT in this file only.
// x86 only: other processors have kernels of their own (neon.cpp).
#if defined(__x86_64__) || defined(__i386__)
#include "engine/kernels/shifted_windows.h"

namespace sonotrace::kernels {
namespace {

// One call per image and starting byte: the frame around it needs no POPCNT.
struct CountWithPopcnt {
  [[gnu::target("popcnt")]] void operator()(const ShiftedWindows& shifted, std::size_t byte_offset,
                                            const uint8_t* image,
                                            uint32_t (&differences)[kShiftedCopies]) const {
    for (int b = 0; b < kShiftedCopies; ++b) {
      const uint8_t* window = shifted.copies[b].data() + byte_offset;
      // Four sums, so that the additions do not wait on each other.
      uint64_t totals[4] = {};
      for (std::size_t i = 0; i < kWindowQuarters; i += 4) {
        for (std::size_t k = 0; k < 4; ++k) {
          totals[k] += static_cast<uint64_t>(__builtin_popcountll(
              LoadUnaligned64(window + 8 * (i + k)) ^ LoadUnaligned64(image + 8 * (i + k))));
        }
      }
      const uint64_t total = totals[0] + totals[1] + totals[2] + totals[3];
      differences[b] = static_cast<uint32_t>(total);
    }
  }
};

}  // namespace

[[gnu::target("popcnt")]] void RunPopcntKernel(int patterns, WorkAreaSpan work_area,
                                               const BitCountTable& /*table*/,
                                               SlotStatsBlock& stats) {
  RunShiftedKernel(patterns, work_area, stats, CountWithPopcnt{});
}

}  // namespace sonotrace::kernels
#endif
