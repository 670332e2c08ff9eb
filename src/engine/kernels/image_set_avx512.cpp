// The image-set count for processors with AVX-512 and VPOPCNTQ: the image-set frame, 512
// bits at a time, as the comparison's AVX-512 kernel: up to four images against four
// shifted windows (or two against eight) per inner loop, so that one load of each window
// and each image (and its mask) feeds several counts. The sums stay in 64-bit lanes (at
// most 64 * 36 per lane) and are packed four to a vector, 16 bits each, before the one
// horizontal addition. Compiled for AVX-512 in this file only.
// x86 only: other processors have implementations of their own (image_set_neon.cpp).
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "engine/kernels/image_set_frame.h"
#include "engine/kernels/image_set_variants.h"

#define SONOTRACE_AVX512 gnu::target("avx512f,avx512bw,avx512vpopcntdq")

namespace sonotrace::kernels {
namespace {

constexpr std::size_t kVectorBytes = 64;
constexpr std::size_t kWindowVectors = kWindowBytes / kVectorBytes;  // 36
static_assert(kWindowBytes % kVectorBytes == 0);
static_assert(kImageBits < 65536);  // a whole count fits its 16-bit field

constexpr int kGroupImages = 4;
using GroupDifferences = std::array<std::array<uint32_t, kMoves>, kGroupImages>;

// The four sums of a, b, c, d (each eight lanes below 2^16 in total) with one reduction.
[[SONOTRACE_AVX512]] inline uint64_t SumFour(__m512i a, __m512i b, __m512i c, __m512i d) {
  const __m512i packed =
      _mm512_or_si512(_mm512_or_si512(a, _mm512_bslli_epi128(b, 2)),
                      _mm512_or_si512(_mm512_bslli_epi128(c, 4), _mm512_bslli_epi128(d, 6)));
  alignas(64) uint64_t lanes[8];
  _mm512_store_si512(lanes, packed);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3] + lanes[4] + lanes[5] + lanes[6] + lanes[7];
}

// Images 0 .. kImages - 1 of `images` (and `masks` when kMasked) against the copies
// shift_base .. shift_base + kShifts - 1, for every starting byte of the head.
template <int kImages, int kShifts, bool kMasked>
[[SONOTRACE_AVX512]] inline void CountGroup(const ShiftedWindows& shifted, const uint8_t* images,
                                            const uint8_t* masks, int shift_base,
                                            GroupDifferences& differences) {
  static_assert(kImages * kShifts <= 16 && kShifts % 4 == 0);
  for (std::size_t byte_offset = 0; byte_offset < kHeadBytes; ++byte_offset) {
    __m512i sums[kImages][kShifts];
    for (auto& row : sums) {
      for (auto& sum : row) sum = _mm512_setzero_si512();
    }
    for (std::size_t v = 0; v < kWindowVectors; ++v) {
      __m512i image[kImages];
      __m512i mask[kImages];
      for (int i = 0; i < kImages; ++i) {
        image[i] = _mm512_loadu_si512(images + i * kImageBytes + v * kVectorBytes);
        if constexpr (kMasked) {
          mask[i] = _mm512_loadu_si512(masks + i * kImageBytes + v * kVectorBytes);
        }
      }
      for (int s = 0; s < kShifts; ++s) {
        const __m512i window = _mm512_loadu_si512(shifted.copies[shift_base + s].data() +
                                                  byte_offset + v * kVectorBytes);
        for (int i = 0; i < kImages; ++i) {
          __m512i bits = _mm512_xor_si512(window, image[i]);
          if constexpr (kMasked) bits = _mm512_and_si512(bits, mask[i]);
          sums[i][s] = _mm512_add_epi64(sums[i][s], _mm512_popcnt_epi64(bits));
        }
      }
    }
    for (int i = 0; i < kImages; ++i) {
      uint32_t* out = differences[i].data() + byte_offset * 8 + shift_base;
      for (int s = 0; s < kShifts; s += 4) {
        const uint64_t four = SumFour(sums[i][s], sums[i][s + 1], sums[i][s + 2], sums[i][s + 3]);
        for (int k = 0; k < 4; ++k) out[s + k] = static_cast<uint32_t>((four >> (16 * k)) & 0xFFFF);
      }
    }
  }
}

// `count` (1..4) images against all eight copies.
template <bool kMasked>
[[SONOTRACE_AVX512]] void CountGroupOf(const ShiftedWindows& shifted, const uint8_t* images,
                                       const uint8_t* masks, std::size_t count,
                                       GroupDifferences& differences) {
  switch (count) {
    case 4:
      CountGroup<4, 4, kMasked>(shifted, images, masks, 0, differences);
      CountGroup<4, 4, kMasked>(shifted, images, masks, 4, differences);
      break;
    case 3:
      CountGroup<3, 4, kMasked>(shifted, images, masks, 0, differences);
      CountGroup<3, 4, kMasked>(shifted, images, masks, 4, differences);
      break;
    case 2:
      CountGroup<2, 8, kMasked>(shifted, images, masks, 0, differences);
      break;
    default:
      CountGroup<1, 8, kMasked>(shifted, images, masks, 0, differences);
      break;
  }
}

}  // namespace

[[SONOTRACE_AVX512]] void CountImageSetAvx512(SignWindowSpan sign_window, const ImageSet& set,
                                              CountKind kind, std::span<SlotStats> stats) {
  const ImageSetPlan plan = PlanImageSet(set, stats);
  if (plan.images > 0) {
    ShiftedWindows shifted;
    MakeShiftedWindows(sign_window.data(), shifted);
    for (std::size_t first = 0; first < plan.images; first += kGroupImages) {
      const std::size_t count =
          plan.images - first < kGroupImages ? plan.images - first : std::size_t{kGroupImages};
      const uint8_t* images = set.images.data() + first * kImageBytes;
      const uint8_t* masks = plan.masked ? set.masks.data() + first * kImageBytes : nullptr;
      GroupDifferences differences;
      if (plan.masked) {
        CountGroupOf<true>(shifted, images, masks, count, differences);
      } else {
        CountGroupOf<false>(shifted, images, masks, count, differences);
      }
      for (std::size_t i = 0; i < count; ++i) {
        const uint32_t counted_bits =
            plan.masked ? CountMaskBits(masks + i * kImageBytes) : uint32_t{kMaxCount};
        StatsOfImageCounts(kind, counted_bits, differences[i], stats[first + i]);
      }
    }
  }
  FinishMoves(sign_window.data());
}

}  // namespace sonotrace::kernels
#endif
