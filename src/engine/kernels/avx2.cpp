// The fast comparison kernel for processors with AVX2: the nibble lookups of
// avx2_nibble_lookups.h with the sixteen tables T[n][x] = popcount(x ^ n). Compiled for
// AVX2 in this file only.
// x86 only: other processors have kernels of their own (neon.cpp).
#if defined(__x86_64__) || defined(__i386__)
#include <bit>

#include "engine/kernels/avx2_nibble_lookups.h"

namespace sonotrace::kernels {
namespace {

using avx2_lookups::kVectorBytes;
using avx2_lookups::NibbleTable;
using avx2_lookups::TableOffsets;
using avx2_lookups::WindowNibbles;

// kDifferenceTables[n][x] = popcount((x & 15) ^ n).
constexpr auto kDifferenceTables = [] {
  std::array<NibbleTable, 16> tables{};
  for (unsigned n = 0; n < 16; ++n) {
    // Runs over 32 bytes, not 16, so the second half repeats the first: tables[5].counts[3] and
    // counts[19] are both popcount(3 ^ 5) = 2.
    for (unsigned x = 0; x < kVectorBytes; ++x) {
      tables[n].counts[x] = static_cast<uint8_t>(std::popcount((x & 15) ^ n));
    }
  }
  return tables;
}();

// Turns each image byte into two byte offsets into kDifferenceTables, sixteen image bytes at a
// time, each widened to a 16-bit lane because offsets reach 15 * 32 = 480.
[[SONOTRACE_AVX2]] void MakeTableOffsets(const uint8_t* image, TableOffsets& offsets) {
  const __m256i low_nibbles = _mm256_set1_epi16(0x0F);
  const __m256i high_nibbles = _mm256_set1_epi16(0xF0);
  static_assert(sizeof(NibbleTable) == 32 && kImageBytes % 16 == 0);
  for (std::size_t m = 0; m < kImageBytes; m += 16) {
    const __m256i bytes =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(image + m)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(offsets.low.data() + m),
                       _mm256_slli_epi16(_mm256_and_si256(bytes, low_nibbles), 5));
    // The high nibble already stands at 16 times its value, so one more doubling gives the 32-byte
    // table stride: byte 0xA3 yields 3 * 32 = 96 for low and 0xA0 * 2 = 320 = 10 * 32 for high.
    _mm256_store_si256(reinterpret_cast<__m256i*>(offsets.high.data() + m),
                       _mm256_slli_epi16(_mm256_and_si256(bytes, high_nibbles), 1));
  }
}

template <int kImages>
[[SONOTRACE_AVX2]] void CountImages(const WindowNibbles& nibbles, const uint8_t* const* images,
                                    std::array<uint32_t, kMoves>* differences) {
  TableOffsets offsets[kImages];
  for (int i = 0; i < kImages; ++i) MakeTableOffsets(images[i], offsets[i]);
  avx2_lookups::CountImages<kImages>(
      nibbles, reinterpret_cast<const uint8_t*>(kDifferenceTables.data()), offsets, differences);
}

}  // namespace

// Counts the images in pairs over one set of window nibbles made up front; the counts come from
// kDifferenceTables, so the caller's BitCountTable is not read.
[[SONOTRACE_AVX2]] void RunAvx2Kernel(int patterns, WorkAreaSpan work_area,
                                      const BitCountTable& /*table*/, SlotStatsBlock& stats) {
  const int kernel = KernelPatterns(patterns);
  uint8_t* sign_window = work_area.data();
  ShiftedWindows shifted;
  MakeShiftedWindows(sign_window, shifted);
  WindowNibbles nibbles;
  avx2_lookups::MakeWindowNibbles(shifted, nibbles);

  const uint8_t* images = sign_window + kSignWindowBytes;
  for (int p = 0; p < kernel; p += 2) {
    // With an odd kernel size the last pass has one image: for 5, p = 4 takes the CountImages<1>
    // branch, which never reads through pair[1].
    const uint8_t* pair[2] = {images + p * kImageBytes, images + (p + 1) * kImageBytes};
    std::array<uint32_t, kMoves> differences[2];
    if (p + 1 < kernel) {
      CountImages<2>(nibbles, pair, differences);
    } else {
      CountImages<1>(nibbles, pair, differences);
    }
    for (int i = 0; i < 2 && p + i < kernel; ++i) {
      // differences[i][s] belongs to the window starting at bit s of the SignWindow as it stood on
      // entry.
      StatsOfDifferences(kernel, differences[i], stats[p + i]);
    }
  }
  // Must stay after MakeShiftedWindows, which needs the SignWindow as it was before the moves.
  FinishMoves(sign_window);
}

}  // namespace sonotrace::kernels
#endif
