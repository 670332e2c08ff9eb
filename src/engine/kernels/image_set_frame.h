// The frame of the fast image-set counts: the comparison kernels' shifted copies
// (shifted_windows.h), made once per call for all the images, which is what batching the
// extra views' images buys. Each image's 256 counts come out as masked differences,
// popcount((window ^ image) & mask); agreements under the mask are the mask's bits less
// those, so every implementation counts one thing and the kind is applied with the stats.
#pragma once

#include <bit>
#include <span>

#include "engine/image_set_kernel.h"
#include "engine/kernels/shifted_windows.h"

namespace sonotrace::kernels {

// What one call counts: the images that have a stats entry, and whether they have masks.
// The same rule as CountImageSetReference, so that every implementation reads the same
// bytes of a set whose spans do not fit each other.
struct ImageSetPlan {
  std::size_t images = 0;
  bool masked = false;
};
inline ImageSetPlan PlanImageSet(const ImageSet& set, std::span<const SlotStats> stats) {
  ImageSetPlan plan;
  plan.images = set.count() < stats.size() ? set.count() : stats.size();
  plan.masked = !set.masks.empty() && set.masks.size() >= plan.images * kImageBytes;
  return plan;
}

// The bits a mask lets count (a mask of every bit: kMaxCount).
inline uint32_t CountMaskBits(const uint8_t* mask) {
  uint32_t bits = 0;
  for (std::size_t q = 0; q < kWindowQuarters; ++q) {
    bits += static_cast<uint32_t>(std::popcount(LoadUnaligned64(mask + 8 * q)));
  }
  return bits;
}

// The SlotStats of one image from its 256 masked differences (differences[s]: the window
// starting at bit s) and the bits its mask counts, in the kind asked for: an agreement
// count is counted_bits - d, so its maximum comes from the smallest d. One pass without a
// branch per count, as StatsOfDifferences.
[[gnu::always_inline]] inline void StatsOfImageCounts(
    CountKind kind, uint32_t counted_bits, const std::array<uint32_t, kMoves>& differences,
    SlotStats& stats) {
  uint32_t sum = 0;
  uint32_t smallest = kMaxCount;
  uint32_t largest = 0;
  for (const uint32_t d : differences) {
    sum += d;
    smallest = d < smallest ? d : smallest;
    largest = d > largest ? d : largest;
  }
  if (kind == CountKind::kAgreements) {
    stats.sum = kMoves * counted_bits - sum;
    stats.maximum = static_cast<uint16_t>(counted_bits - smallest);
    stats.minimum = static_cast<uint16_t>(counted_bits - largest);
  } else {
    stats.sum = sum;
    stats.maximum = static_cast<uint16_t>(largest);
    stats.minimum = static_cast<uint16_t>(smallest);
  }
}

// The frame for implementations that count one image at a time:
//   count_unmasked(shifted, byte_offset, image, eight) and
//   count_masked(shifted, byte_offset, image, mask, eight)
// set eight[b] to the (masked) differences between the 2304 bytes of copy b from
// byte_offset and the image. Two functions, so that a set without masks never pays for one.
template <typename CountUnmasked, typename CountMasked>
[[gnu::always_inline]] inline void RunShiftedImageSet(SignWindowSpan sign_window,
                                                      const ImageSet& set, CountKind kind,
                                                      std::span<SlotStats> stats,
                                                      CountUnmasked count_unmasked,
                                                      CountMasked count_masked) {
  const ImageSetPlan plan = PlanImageSet(set, stats);
  if (plan.images > 0) {
    ShiftedWindows shifted;
    MakeShiftedWindows(sign_window.data(), shifted);
    for (std::size_t i = 0; i < plan.images; ++i) {
      const uint8_t* image = set.images.data() + i * kImageBytes;
      const uint8_t* mask = plan.masked ? set.masks.data() + i * kImageBytes : nullptr;
      std::array<uint32_t, kMoves> differences{};
      for (std::size_t byte_offset = 0; byte_offset < kHeadBytes; ++byte_offset) {
        uint32_t eight[kShiftedCopies] = {};
        if (plan.masked) {
          count_masked(shifted, byte_offset, image, mask, eight);
        } else {
          count_unmasked(shifted, byte_offset, image, eight);
        }
        for (int b = 0; b < kShiftedCopies; ++b) differences[byte_offset * 8 + b] = eight[b];
      }
      StatsOfImageCounts(kind, plan.masked ? CountMaskBits(mask) : kMaxCount, differences,
                         stats[i]);
    }
  }
  FinishMoves(sign_window.data());
}

}  // namespace sonotrace::kernels
