// The image-set count for processors with POPCNT: the image-set frame, one population count
// per 64-bit word, compiled for POPCNT in this file only.
// x86 only: other processors have implementations of their own (image_set_neon.cpp).
#if defined(__x86_64__) || defined(__i386__)
#include "engine/kernels/image_set_frame.h"
#include "engine/kernels/image_set_variants.h"

namespace sonotrace::kernels {
namespace {

// popcount((window ^ image) & mask) for the eight copies; kMasked false: no mask read.
template <bool kMasked>
[[gnu::target("popcnt")]] void CountEight(const ShiftedWindows& shifted, std::size_t byte_offset,
                                          const uint8_t* image, const uint8_t* mask,
                                          uint32_t (&eight)[kShiftedCopies]) {
  for (int b = 0; b < kShiftedCopies; ++b) {
    const uint8_t* window = shifted.copies[b].data() + byte_offset;
    // Four sums, so that the additions do not wait on each other.
    uint64_t totals[4] = {};
    for (std::size_t i = 0; i < kWindowQuarters; i += 4) {
      for (std::size_t k = 0; k < 4; ++k) {
        uint64_t bits =
            LoadUnaligned64(window + 8 * (i + k)) ^ LoadUnaligned64(image + 8 * (i + k));
        if constexpr (kMasked) bits &= LoadUnaligned64(mask + 8 * (i + k));
        totals[k] += static_cast<uint64_t>(__builtin_popcountll(bits));
      }
    }
    eight[b] = static_cast<uint32_t>(totals[0] + totals[1] + totals[2] + totals[3]);
  }
}

}  // namespace

[[gnu::target("popcnt")]] void CountImageSetPopcnt(SignWindowSpan sign_window, const ImageSet& set,
                                                   CountKind kind, std::span<SlotStats> stats) {
  RunShiftedImageSet(
      sign_window, set, kind, stats,
      [](const ShiftedWindows& shifted, std::size_t byte_offset, const uint8_t* image,
         uint32_t(&eight)[kShiftedCopies]) {
        CountEight<false>(shifted, byte_offset, image, nullptr, eight);
      },
      [](const ShiftedWindows& shifted, std::size_t byte_offset, const uint8_t* image,
         const uint8_t* mask, uint32_t(&eight)[kShiftedCopies]) {
        CountEight<true>(shifted, byte_offset, image, mask, eight);
      });
}

}  // namespace sonotrace::kernels
#endif
