// The image-set count for any processor: the image-set frame with the portable kernel's
// SWAR population count (bytewise counts of several words added before folding).
#include "engine/kernels/image_set_frame.h"
#include "engine/kernels/image_set_variants.h"
#include "engine/kernels/swar_count.h"

namespace sonotrace::kernels {
namespace {

inline uint64_t Word(const uint8_t* bytes, std::size_t i) { return LoadUnaligned64(bytes + 8 * i); }

// popcount((window ^ image) & mask) over the 2304 bytes; kMasked false: no mask read. Not
// inlined: inlined into the frame, the unmasked form ran a fifth slower than out of line.
template <bool kMasked>
[[gnu::noinline]] uint32_t CountDifferences(const uint8_t* window, const uint8_t* image,
                                            const uint8_t* mask) {
  uint32_t total = 0;
  // 288 words as 18 runs of 16: eight pairs give bytes of at most 128 before folding.
  for (std::size_t run = 0; run < kWindowQuarters; run += 16) {
    uint64_t bytes = 0;
    for (std::size_t i = run; i < run + 16; i += 2) {
      uint64_t x = Word(window, i) ^ Word(image, i);
      uint64_t y = Word(window, i + 1) ^ Word(image, i + 1);
      if constexpr (kMasked) {
        x &= Word(mask, i);
        y &= Word(mask, i + 1);
      }
      bytes += ByteCountsOfTwo(x, y);
    }
    total += SumOfByteCounts(bytes);
  }
  return total;
}

}  // namespace

void CountImageSetPortable(SignWindowSpan sign_window, const ImageSet& set, CountKind kind,
                           std::span<SlotStats> stats) {
  RunShiftedImageSetByCopy(
      sign_window, set, kind, stats,
      [](auto masked, const uint8_t* window, const uint8_t* image, const uint8_t* mask) {
        return CountDifferences<decltype(masked)::value>(window, image, mask);
      });
}

}  // namespace sonotrace::kernels
