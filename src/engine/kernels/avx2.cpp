// The fast kernel for processors with AVX2: the shifted-copies frame, 256 bits at a time,
// the population count by nibble lookup (VPSHUFB) gathered in bytes and widened with
// VPSADBW. The eight shifted windows that start at the same byte are counted together
// against one load of the image. Compiled for AVX2 in this file only.
#include <immintrin.h>

#include "engine/kernels/shifted_windows.h"

namespace sonotrace::kernels {
namespace {

constexpr std::size_t kVectorBytes = 32;
constexpr std::size_t kWindowVectors = kWindowBytes / kVectorBytes;  // 72
// Byte lanes gather at most 8 per vector; 24 vectors stay below 256.
constexpr std::size_t kVectorsPerGather = 24;
static_assert(kWindowVectors % kVectorsPerGather == 0);

// One call per image and starting byte: the frame around it needs no AVX2.
struct CountWithAvx2 {
  [[gnu::target("avx2")]] void operator()(const ShiftedWindows& shifted, std::size_t byte_offset,
                                          const uint8_t* image,
                                          uint32_t (&differences)[kShiftedCopies]) const {
    const __m256i nibble_counts =
        _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,  //
                         0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m256i low_nibbles = _mm256_set1_epi8(0x0F);
    __m256i totals[kShiftedCopies];
    for (auto& total : totals) total = _mm256_setzero_si256();

    for (std::size_t start = 0; start < kWindowVectors; start += kVectorsPerGather) {
      __m256i bytes[kShiftedCopies];
      for (auto& b : bytes) b = _mm256_setzero_si256();
      for (std::size_t v = start; v < start + kVectorsPerGather; ++v) {
        const __m256i pattern =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(image + v * kVectorBytes));
        for (int b = 0; b < kShiftedCopies; ++b) {
          const __m256i window = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
              shifted.copies[b].data() + byte_offset + v * kVectorBytes));
          const __m256i x = _mm256_xor_si256(window, pattern);
          const __m256i low = _mm256_and_si256(x, low_nibbles);
          const __m256i high = _mm256_and_si256(_mm256_srli_epi16(x, 4), low_nibbles);
          bytes[b] =
              _mm256_add_epi8(bytes[b], _mm256_add_epi8(_mm256_shuffle_epi8(nibble_counts, low),
                                                        _mm256_shuffle_epi8(nibble_counts, high)));
        }
      }
      for (int b = 0; b < kShiftedCopies; ++b) {
        totals[b] = _mm256_add_epi64(totals[b], _mm256_sad_epu8(bytes[b], _mm256_setzero_si256()));
      }
    }
    for (int b = 0; b < kShiftedCopies; ++b) {
      const __m128i pair =
          _mm_add_epi64(_mm256_castsi256_si128(totals[b]), _mm256_extracti128_si256(totals[b], 1));
      differences[b] = static_cast<uint32_t>(_mm_cvtsi128_si64(pair) + _mm_extract_epi64(pair, 1));
    }
  }
};

}  // namespace

[[gnu::target("avx2")]] void RunAvx2Kernel(int patterns, WorkAreaSpan work_area,
                                           const BitCountTable& /*table*/, SlotStatsBlock& stats) {
  RunShiftedKernel(patterns, work_area, stats, CountWithAvx2{});
}

}  // namespace sonotrace::kernels
