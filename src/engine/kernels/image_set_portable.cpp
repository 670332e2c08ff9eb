// The image-set count for any processor: the image-set frame with the portable kernel's
// SWAR population count (bytewise counts of several words added before folding).
#include "engine/kernels/image_set_frame.h"
#include "engine/kernels/image_set_variants.h"

namespace sonotrace::kernels {
namespace {

constexpr uint64_t kPairBits = 0x5555555555555555;
constexpr uint64_t kNibblePairs = 0x3333333333333333;
constexpr uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0F;
constexpr uint64_t kLowBytesOfWords = 0x00FF00FF00FF00FF;
constexpr uint64_t kLowWordOfEach = 0x0001000100010001;

// Bytewise bit counts of two words added (each byte 0..16).
inline uint64_t ByteCountsOfTwo(uint64_t x, uint64_t y) {
  x -= (x >> 1) & kPairBits;
  y -= (y >> 1) & kPairBits;
  x = (x & kNibblePairs) + ((x >> 2) & kNibblePairs);  // nibbles 0..4
  y = (y & kNibblePairs) + ((y >> 2) & kNibblePairs);
  const uint64_t s = x + y;                             // nibbles 0..8
  return (s & kLowNibbles) + ((s >> 4) & kLowNibbles);  // bytes 0..16
}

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
    // Bytes to four 16-bit lanes (each at most 256), then all four lanes summed in the top
    // lane (at most 1024).
    const uint64_t words = (bytes & kLowBytesOfWords) + ((bytes >> 8) & kLowBytesOfWords);
    total += static_cast<uint32_t>((words * kLowWordOfEach) >> 48);
  }
  return total;
}

}  // namespace

void CountImageSetPortable(SignWindowSpan sign_window, const ImageSet& set, CountKind kind,
                           std::span<SlotStats> stats) {
  RunShiftedImageSet(
      sign_window, set, kind, stats,
      [](const ShiftedWindows& shifted, std::size_t byte_offset, const uint8_t* image,
         uint32_t(&eight)[kShiftedCopies]) {
        for (int b = 0; b < kShiftedCopies; ++b) {
          eight[b] =
              CountDifferences<false>(shifted.copies[b].data() + byte_offset, image, nullptr);
        }
      },
      [](const ShiftedWindows& shifted, std::size_t byte_offset, const uint8_t* image,
         const uint8_t* mask, uint32_t(&eight)[kShiftedCopies]) {
        for (int b = 0; b < kShiftedCopies; ++b) {
          eight[b] = CountDifferences<true>(shifted.copies[b].data() + byte_offset, image, mask);
        }
      });
}

}  // namespace sonotrace::kernels
