// The SlotStats of many kernel calls at once, by correlation over all alignments.
//
// The SignWindow of a kernel call is 2336 bytes of one slope-bit stream: its head the newest
// block, each older block 32 bytes further on. A stream of S * 32 + 2304 bytes therefore
// holds the SignWindows of S consecutive calls, the call g bytes 32 g .. 32 g + 2335, and
// call g counts the 18432 bits from stream bit 256 g + s against the image for s = 0..255.
// For every alignment t the differences are ones(t) + ones(image) - 2 C(t), with ones(t) the
// set bits of the 18432 from t (prefix sums) and C(t) = sum over i of bit t + i times image
// bit i: a correlation, computed for all t at once by a number-theoretic transform
// (modular_transform.h) of size 131072 >= S * 256 + 18432 (no alignment wraps round).
//
// Exactness: every C(t) is at most 18432. Two images share one transform as
// C_a(t) + 2^15 C_b(t) (image values 0, 1, 2^15, 2^15 + 1), at most 18432 * (1 + 2^15) =
// 603,998,208 < p = 998,244,353, so the residue the transform gives is the integer itself,
// and C_a < 2^15 splits off as its low 15 bits. Nothing is rounded, so the counts are the
// reference kernel's for any input (tests/engine/batch_correlation_test.cpp holds them to it).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/kernels/kernel.h"
#include "engine/modular_transform.h"

namespace sonotrace {

class BatchCorrelation {
 public:
  static constexpr std::size_t kTransformSize = 131'072;
  // The most calls one transform serves: (131072 - 18432) / 256 = 440, 18 s of input. (The
  // size: per block the cost goes as N log N / (N - 18432); 2^17 was 0.9x of 2^16 in time,
  // docs/PERFORMANCE.md.)
  static constexpr int kMaxCalls = static_cast<int>((kTransformSize - kImageBits) / kBlockSamples);
  static constexpr std::size_t StreamBytes(int calls) {
    return static_cast<std::size_t>(calls) * kHeadBytes + kWindowBytes;
  }

  BatchCorrelation();

  // The images of Slots 1..KernelPatterns(patterns) (2304 bytes each, in Slot order) and the
  // kernel's size; their transforms are made again only when either changed.
  void SetImages(int patterns, std::span<const uint8_t> images);
  // The SlotStats of `calls` (1..kMaxCalls) kernel calls over `stream`
  // (StreamBytes(calls) bytes), as the kernel of SetImages' size would leave them.
  void Compute(std::span<const uint8_t> stream, int calls);

  int kernel() const { return kernel_; }
  int calls() const { return calls_; }
  // The images the transforms were made of, in Slot order.
  std::span<const uint8_t> images() const { return images_; }
  // Call g's SlotStats (g < calls()), g counted from the start of the stream.
  const kernels::SlotStatsBlock& StatsOfCall(int g) const {
    return stats_[static_cast<std::size_t>(g)];
  }

 private:
  ModularTransform transform_;
  int kernel_ = 0;
  std::vector<uint8_t> images_;
  std::array<int, kMaxSlots> image_ones_{};
  // Per pair of images (a, a + 1), the transform of the reversed bits of a plus 2^15 times
  // those of a + 1, prepared for MultiplyInto.
  std::vector<std::vector<uint32_t>> pair_spectra_;
  std::vector<uint32_t> signal_;
  std::vector<uint32_t> product_;
  std::vector<uint32_t> ones_before_;  // set bits of the stream before bit t
  std::vector<uint32_t> window_ones_;  // set bits of the 18432 from bit t
  int calls_ = 0;
  std::vector<kernels::SlotStatsBlock> stats_;
};

}  // namespace sonotrace
