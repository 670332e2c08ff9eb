// The fast kernel for processors with AVX-512 and its population count (VPOPCNTQ): the
// shifted-copies frame, 512 bits at a time. The inner loop counts up to four images against
// four shifted windows (or two images against eight), so that one load of each window and
// each image feeds several counts and sixteen sums run side by side. The sums stay in
// 64-bit lanes (at most 64 * 36 per lane) and are packed four to a vector, 16 bits each,
// before the one horizontal addition. Compiled for AVX-512 in this file only.
// x86 only: other processors have kernels of their own (neon.cpp).
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <algorithm>

#include "engine/kernels/shifted_windows.h"

#define SONOTRACE_AVX512 gnu::target("avx512f,avx512bw,avx512vpopcntdq")

namespace sonotrace::kernels {
namespace {

constexpr std::size_t kVectorBytes = 64;
constexpr std::size_t kWindowVectors = kWindowBytes / kVectorBytes;  // 36
static_assert(kWindowBytes % kVectorBytes == 0);
// A lane holds at most 64 * 36 = 2304 and a whole count at most 18432: both fit 16 bits.
static_assert(kImageBits < 65536);

using Differences = std::array<std::array<uint32_t, kMoves>, kMaxSlots>;

// The four sums of a, b, c, d (each eight lanes below 2^16 in total) with one reduction.
// (Byte shifts within 128-bit lanes move the low 16 bits of each 64-bit lane up inside it;
// the intrinsics with an undefined merge value trip GCC 12's uninitialised-use warning.)
[[SONOTRACE_AVX512]] inline uint64_t SumFour(__m512i a, __m512i b, __m512i c, __m512i d) {
  const __m512i packed =
      _mm512_or_si512(_mm512_or_si512(a, _mm512_bslli_epi128(b, 2)),
                      _mm512_or_si512(_mm512_bslli_epi128(c, 4), _mm512_bslli_epi128(d, 6)));
  alignas(64) uint64_t lanes[8];
  _mm512_store_si512(lanes, packed);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3] + lanes[4] + lanes[5] + lanes[6] + lanes[7];
}

// Images first .. first + kImages - 1 against the copies shift_base .. shift_base +
// kShifts - 1, for every starting byte of the head.
template <int kImages, int kShifts>
[[SONOTRACE_AVX512]] inline void CountGroup(const ShiftedWindows& shifted, const uint8_t* images,
                                            int first, int shift_base, Differences& differences) {
  static_assert(kImages * kShifts <= 16 && kShifts % 4 == 0);
  for (std::size_t byte_offset = 0; byte_offset < kHeadBytes; ++byte_offset) {
    __m512i sums[kImages][kShifts];
    for (auto& row : sums) {
      for (auto& sum : row) sum = _mm512_setzero_si512();
    }
    for (std::size_t v = 0; v < kWindowVectors; ++v) {
      __m512i image[kImages];
      for (int i = 0; i < kImages; ++i) {
        image[i] = _mm512_loadu_si512(images + (first + i) * kImageBytes + v * kVectorBytes);
      }
      for (int s = 0; s < kShifts; ++s) {
        const __m512i window = _mm512_loadu_si512(shifted.copies[shift_base + s].data() +
                                                  byte_offset + v * kVectorBytes);
        for (int i = 0; i < kImages; ++i) {
          sums[i][s] =
              _mm512_add_epi64(sums[i][s], _mm512_popcnt_epi64(_mm512_xor_si512(window, image[i])));
        }
      }
    }
    for (int i = 0; i < kImages; ++i) {
      uint32_t* out = differences[first + i].data() + byte_offset * 8 + shift_base;
      for (int s = 0; s < kShifts; s += 4) {
        const uint64_t four = SumFour(sums[i][s], sums[i][s + 1], sums[i][s + 2], sums[i][s + 3]);
        for (int k = 0; k < 4; ++k) out[s + k] = static_cast<uint32_t>((four >> (16 * k)) & 0xFFFF);
      }
    }
  }
}

// The images first .. first + count - 1 (count 1..4) against all eight copies.
[[SONOTRACE_AVX512]] void CountImages(const ShiftedWindows& shifted, const uint8_t* images,
                                      int first, int count, Differences& differences) {
  switch (count) {
    case 4:
      CountGroup<4, 4>(shifted, images, first, 0, differences);
      CountGroup<4, 4>(shifted, images, first, 4, differences);
      break;
    case 3:
      CountGroup<3, 4>(shifted, images, first, 0, differences);
      CountGroup<3, 4>(shifted, images, first, 4, differences);
      break;
    case 2:
      CountGroup<2, 8>(shifted, images, first, 0, differences);
      break;
    default:
      CountGroup<1, 8>(shifted, images, first, 0, differences);
      break;
  }
}

}  // namespace

[[SONOTRACE_AVX512]] void RunAvx512Kernel(int patterns, WorkAreaSpan work_area,
                                          const BitCountTable& /*table*/, SlotStatsBlock& stats) {
  const int kernel = KernelPatterns(patterns);
  uint8_t* sign_window = work_area.data();
  ShiftedWindows shifted;
  MakeShiftedWindows(sign_window, shifted);

  // differences[p][s]: image p + 1 against the window starting at bit s of the old
  // SignWindow, which is its state after move 256 - s.
  Differences differences;
  const uint8_t* images = sign_window + kSignWindowBytes;
  for (int first = 0; first < kernel; first += 4) {
    CountImages(shifted, images, first, std::min(4, kernel - first), differences);
  }
  for (int p = 0; p < kernel; ++p) StatsOfDifferences(kernel, differences[p], stats[p]);
  FinishMoves(sign_window);
}

}  // namespace sonotrace::kernels
#endif
