// The image-set count for 64-bit ARM processors: the image-set frame with Advanced SIMD
// (NEON), 64 bytes a turn, as the comparison's NEON kernel: VCNT counts the bits of each
// byte of (window XOR image) AND mask, two such counts are added as bytes (at most 16), and
// UADALP adds neighbouring bytes into 16-bit lanes (36 turns of at most 32 per lane: 1152).
#if defined(__aarch64__)
#include <arm_neon.h>

#include "engine/kernels/image_set_frame.h"
#include "engine/kernels/image_set_variants.h"

namespace sonotrace::kernels {
namespace {

static_assert(kWindowBytes % 64 == 0, "the loop takes the window 64 bytes at a time");

// The differing bits of 16 bytes under their mask (kMasked false: no mask read).
template <bool kMasked>
inline uint8x16_t CountSixteen(const uint8_t* window, const uint8_t* image, const uint8_t* mask) {
  uint8x16_t bits = veorq_u8(vld1q_u8(window), vld1q_u8(image));
  if constexpr (kMasked) bits = vandq_u8(bits, vld1q_u8(mask));
  return vcntq_u8(bits);
}

template <bool kMasked>
inline uint32_t CountDifferences(const uint8_t* window, const uint8_t* image, const uint8_t* mask) {
  uint16x8_t low = vdupq_n_u16(0);
  uint16x8_t high = vdupq_n_u16(0);
  for (std::size_t i = 0; i < kWindowBytes; i += 64) {
    // Without a mask the image stands in for it: never read, but a valid address.
    const uint8_t* m = kMasked ? mask + i : image + i;
    const uint8x16_t a = CountSixteen<kMasked>(window + i, image + i, m);
    const uint8x16_t b = CountSixteen<kMasked>(window + i + 16, image + i + 16, m + 16);
    const uint8x16_t c = CountSixteen<kMasked>(window + i + 32, image + i + 32, m + 32);
    const uint8x16_t d = CountSixteen<kMasked>(window + i + 48, image + i + 48, m + 48);
    low = vpadalq_u8(low, vaddq_u8(a, b));
    high = vpadalq_u8(high, vaddq_u8(c, d));
  }
  return vaddlvq_u16(low) + vaddlvq_u16(high);
}

}  // namespace

void CountImageSetNeon(SignWindowSpan sign_window, const ImageSet& set, CountKind kind,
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
#endif
