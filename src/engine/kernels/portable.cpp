// The fast kernel for any processor: the shifted-copies frame with a SWAR population count
// that adds the bytewise counts of several words before folding them.
#include "engine/kernels/shifted_windows.h"
#include "engine/kernels/swar_count.h"

namespace sonotrace::kernels {
namespace {

uint32_t CountDifferences(const uint8_t* window, const uint8_t* image) {
  uint32_t total = 0;
  // 288 words as 18 runs of 16: eight pairs give bytes of at most 128 before folding.
  for (std::size_t run = 0; run < kWindowQuarters; run += 16) {
    uint64_t bytes = 0;
    for (std::size_t i = run; i < run + 16; i += 2) {
      bytes +=
          ByteCountsOfTwo(LoadUnaligned64(window + 8 * i) ^ LoadUnaligned64(image + 8 * i),
                          LoadUnaligned64(window + 8 * i + 8) ^ LoadUnaligned64(image + 8 * i + 8));
    }
    total += SumOfByteCounts(bytes);
  }
  return total;
}

}  // namespace

void RunPortableKernel(int patterns, WorkAreaSpan work_area, const BitCountTable& /*table*/,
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
