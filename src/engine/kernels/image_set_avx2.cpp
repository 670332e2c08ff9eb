// The image-set count for processors with AVX2: the nibble lookups of the comparison's AVX2
// kernel (avx2_nibble_lookups.h), two images per pass, over one set of window nibbles made
// once per call. A mask costs nothing in the loop: the tables are T[m][n][x] =
// popcount(((x & 15) ^ n) & m) for an image nibble n under a mask nibble m, so a mask only
// picks other tables (256 tables, 8 KiB; a set without masks uses the sixteen of m = 15,
// which are the comparison's). Compiled for AVX2 in this file only.
// x86 only: other processors have implementations of their own (image_set_neon.cpp).
#if defined(__x86_64__) || defined(__i386__)
#include <bit>

#include "engine/kernels/avx2_nibble_lookups.h"
#include "engine/kernels/image_set_frame.h"
#include "engine/kernels/image_set_variants.h"

namespace sonotrace::kernels {
namespace {

using avx2_lookups::kVectorBytes;
using avx2_lookups::NibbleTable;
using avx2_lookups::TableOffsets;
using avx2_lookups::WindowNibbles;

// kMaskedTables[16 * m + n][x] = popcount(((x & 15) ^ n) & m).
constexpr auto kMaskedTables = [] {
  std::array<NibbleTable, 256> tables{};
  for (unsigned m = 0; m < 16; ++m) {
    for (unsigned n = 0; n < 16; ++n) {
      for (unsigned x = 0; x < kVectorBytes; ++x) {
        tables[16 * m + n].counts[x] = static_cast<uint8_t>(std::popcount(((x & 15) ^ n) & m));
      }
    }
  }
  return tables;
}();
static_assert(sizeof(NibbleTable) == 32 && sizeof(kMaskedTables) - 32 <= 0xFFFF,
              "table offsets are 16-bit byte offsets");

// Table offsets of image bytes under mask bytes (each in a 16-bit lane): the low nibble's
// table is 16 * (mask & 15) + (image & 15), the high one's 16 * (mask >> 4) + (image >> 4),
// each times 32 bytes.
[[SONOTRACE_AVX2]] inline void StoreOffsets(__m256i image_bytes, __m256i mask_bytes, uint16_t* low,
                                            uint16_t* high) {
  const __m256i low_nibbles = _mm256_set1_epi16(0x0F);
  const __m256i high_nibbles = _mm256_set1_epi16(0xF0);
  const __m256i low_offsets =
      _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(mask_bytes, low_nibbles), 9),
                      _mm256_slli_epi16(_mm256_and_si256(image_bytes, low_nibbles), 5));
  const __m256i high_offsets =
      _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(mask_bytes, high_nibbles), 5),
                      _mm256_slli_epi16(_mm256_and_si256(image_bytes, high_nibbles), 1));
  _mm256_store_si256(reinterpret_cast<__m256i*>(low), low_offsets);
  _mm256_store_si256(reinterpret_cast<__m256i*>(high), high_offsets);
}

[[SONOTRACE_AVX2]] inline __m256i LoadWords(const uint8_t* bytes) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
}

// No mask: every mask nibble 15, and no mask byte read.
[[SONOTRACE_AVX2]] void MakeOffsets(const uint8_t* image, TableOffsets& offsets) {
  static_assert(kImageBytes % 16 == 0);
  const __m256i every_bit = _mm256_set1_epi16(0xFF);
  for (std::size_t m = 0; m < kImageBytes; m += 16) {
    StoreOffsets(LoadWords(image + m), every_bit, offsets.low.data() + m, offsets.high.data() + m);
  }
}

[[SONOTRACE_AVX2]] void MakeMaskedOffsets(const uint8_t* image, const uint8_t* mask,
                                          TableOffsets& offsets) {
  for (std::size_t m = 0; m < kImageBytes; m += 16) {
    StoreOffsets(LoadWords(image + m), LoadWords(mask + m), offsets.low.data() + m,
                 offsets.high.data() + m);
  }
}

}  // namespace

[[SONOTRACE_AVX2]] void CountImageSetAvx2(SignWindowSpan sign_window, const ImageSet& set,
                                          CountKind kind, std::span<SlotStats> stats) {
  const ImageSetPlan plan = PlanImageSet(set, stats);
  if (plan.images > 0) {
    ShiftedWindows shifted;
    MakeShiftedWindows(sign_window.data(), shifted);
    WindowNibbles nibbles;
    avx2_lookups::MakeWindowNibbles(shifted, nibbles);
    const auto* tables = reinterpret_cast<const uint8_t*>(kMaskedTables.data());
    for (std::size_t first = 0; first < plan.images; first += 2) {
      const std::size_t count = plan.images - first < 2 ? 1 : 2;
      TableOffsets offsets[2];
      uint32_t counted_bits[2] = {kMaxCount, kMaxCount};
      for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* image = set.images.data() + (first + i) * kImageBytes;
        if (plan.masked) {
          const uint8_t* mask = set.masks.data() + (first + i) * kImageBytes;
          MakeMaskedOffsets(image, mask, offsets[i]);
          counted_bits[i] = CountMaskBits(mask);
        } else {
          MakeOffsets(image, offsets[i]);
        }
      }
      std::array<uint32_t, kMoves> differences[2];
      if (count == 2) {
        avx2_lookups::CountImages<2>(nibbles, tables, offsets, differences);
      } else {
        avx2_lookups::CountImages<1>(nibbles, tables, offsets, differences);
      }
      for (std::size_t i = 0; i < count; ++i) {
        StatsOfImageCounts(kind, counted_bits[i], differences[i], stats[first + i]);
      }
    }
  }
  FinishMoves(sign_window.data());
}

}  // namespace sonotrace::kernels
#endif
