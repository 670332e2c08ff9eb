// The counting loop of the AVX2 kernels, shared by the comparison's kernel (avx2.cpp) and
// the image-set count (image_set_avx2.cpp): 32 windows counted side by side.
//
// A window byte w and an image byte i differ in popcount(w ^ i) bits, which is
// T[i & 15][w & 15] + T[i >> 4][w >> 4] with T[n][x] = popcount(x ^ n): tables of sixteen
// counts, fixed once and for all. VPSHUFB looks up 32 bytes in one such table, so the
// vector lanes here are not 32 bytes of one window but 32 windows: lane k of the vector for
// copy r at image byte m holds byte k + m of the copy shifted by r bits, the byte that meets
// image byte m in the window starting at bit 8k + r. Image byte m picks the two tables
// (through TableOffsets, made by the caller from its own tables: a mask only changes which
// tables are picked, never the loop). For each image byte and each of the eight copies that
// is two lookups and two additions for 32 windows, where an XOR and a population count by
// nibbles take eight operations for 32 bytes of a single window. Include only from files
// whose functions are compiled for AVX2.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "engine/kernels/shifted_windows.h"

#define SONOTRACE_AVX2 gnu::target("avx2")

namespace sonotrace::kernels::avx2_lookups {

inline constexpr std::size_t kVectorBytes = 32;
inline constexpr std::size_t kLanes = kVectorBytes;  // windows per vector
static_assert(kLanes * kShiftedCopies == kMoves);
// Every image byte adds at most 8 to a byte lane; 24 of them stay below 256.
inline constexpr std::size_t kImageBytesPerGather = 24;
static_assert(kImageBytes % kImageBytesPerGather == 0);
static_assert(kImageBytesPerGather * 8 < 256);
// The last image byte's vector reads copy bytes up to kImageBytes - 1 + kLanes - 1.
static_assert(kImageBytes + kLanes - 1 <= kSignWindowBytes);
static_assert(kSignWindowBytes % kVectorBytes == 0);

// One table of sixteen counts, both 16-byte halves alike, since VPSHUFB looks up each half
// of the vector in its own half of the table.
struct alignas(kVectorBytes) NibbleTable {
  uint8_t counts[kVectorBytes];
};

// nibbles[t][q]: the four SignWindow bits from bit 8q + t on (the low nibble of copy t's
// byte q). The high nibble of copy r's byte q is nibbles[r + 4][q] for r < 4 and
// nibbles[r - 4][q + 1] for r >= 4, so these eight rows are every index the lookups need.
struct alignas(64) WindowNibbles {
  std::array<std::array<uint8_t, kSignWindowBytes>, kShiftedCopies> rows;
};

[[SONOTRACE_AVX2]] inline __m256i Load(const uint8_t* bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

[[SONOTRACE_AVX2]] inline void MakeWindowNibbles(const ShiftedWindows& shifted,
                                                 WindowNibbles& nibbles) {
  const __m256i low_nibbles = _mm256_set1_epi8(0x0F);
  for (int t = 0; t < kShiftedCopies; ++t) {
    for (std::size_t q = 0; q < kSignWindowBytes; q += kVectorBytes) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(nibbles.rows[t].data() + q),
                         _mm256_and_si256(Load(shifted.copies[t].data() + q), low_nibbles));
    }
  }
}

inline constexpr int kCopiesPerPass = 4;

// Where the tables of each image byte's two nibbles start, in bytes from the caller's first
// table: worked out once per image, so that the counting loop only loads them.
struct alignas(kVectorBytes) TableOffsets {
  std::array<uint16_t, kImageBytes> low;
  std::array<uint16_t, kImageBytes> high;
};

// Adds to sums[i][c] the counts of one nibble of image byte m (the offsets pick its table)
// with the window nibbles of copy c. Each index vector is loaded once for all images:
// the processor loads fewer vectors per cycle than it looks them up, and the compiler
// would otherwise fold the load into every lookup.
template <int kImages>
[[SONOTRACE_AVX2, gnu::always_inline]] inline void AddLookups(
    const uint8_t* table_bytes, const uint16_t* const (&table_offsets)[kImages], std::size_t m,
    const uint8_t* const (&rows)[kCopiesPerPass], std::size_t offset,
    __m256i (&sums)[kImages][kCopiesPerPass]) {
  __m256i tables[kImages];
  for (int i = 0; i < kImages; ++i) {
    tables[i] =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(table_bytes + table_offsets[i][m]));
  }
  for (int c = 0; c < kCopiesPerPass; ++c) {
    __m256i index = Load(rows[c] + offset);
    __asm__("" : "+x"(index));  // keep it in a register
    for (int i = 0; i < kImages; ++i) {
      sums[i][c] = _mm256_add_epi8(sums[i][c], _mm256_shuffle_epi8(tables[i], index));
    }
  }
  // The sums stay in registers: left to itself the compiler adds the two nibbles' lookups
  // first and runs out of registers.
  for (auto& row : sums) {
    for (auto& sum : row) __asm__("" : "+x"(sum));
  }
}

// counts[p][s] for the windows starting at bit s = 8k + r, r in half * 4 .. half * 4 + 3,
// against images 0..kImages-1 (one or two: eight byte sums per pass and one index vector
// feeding both images keep the loop within the sixteen vector registers).
template <int kImages, int kHalf>
[[SONOTRACE_AVX2]] inline void CountPass(const WindowNibbles& nibbles, const uint8_t* table_bytes,
                                         const TableOffsets* offsets,
                                         std::array<uint32_t, kMoves>* counts) {
  // Sixteen-bit sums: lane j of even_words holds the window k = 2j, of odd_words k = 2j + 1.
  __m256i even_words[kImages][kCopiesPerPass];
  __m256i odd_words[kImages][kCopiesPerPass];
  for (int i = 0; i < kImages; ++i) {
    for (int c = 0; c < kCopiesPerPass; ++c) {
      even_words[i][c] = _mm256_setzero_si256();
      odd_words[i][c] = _mm256_setzero_si256();
    }
  }
  // The rows of the low and the high nibbles of this pass's copies, and where the high
  // nibbles start (one byte on for the upper copies).
  const uint8_t* low_rows[kCopiesPerPass];
  const uint8_t* high_rows[kCopiesPerPass];
  for (int c = 0; c < kCopiesPerPass; ++c) {
    low_rows[c] = nibbles.rows[kHalf * kCopiesPerPass + c].data();
    high_rows[c] =
        kHalf == 0 ? nibbles.rows[kCopiesPerPass + c].data() : nibbles.rows[c].data() + 1;
  }
  const uint16_t* low_offsets[kImages];
  const uint16_t* high_offsets[kImages];
  for (int i = 0; i < kImages; ++i) {
    low_offsets[i] = offsets[i].low.data();
    high_offsets[i] = offsets[i].high.data();
  }
  for (std::size_t start = 0; start < kImageBytes; start += kImageBytesPerGather) {
    __m256i sums[kImages][kCopiesPerPass];
    for (auto& row : sums) {
      for (auto& sum : row) sum = _mm256_setzero_si256();
    }
    for (std::size_t m = start; m < start + kImageBytesPerGather; ++m) {
      AddLookups<kImages>(table_bytes, low_offsets, m, low_rows, m, sums);
      AddLookups<kImages>(table_bytes, high_offsets, m, high_rows, m, sums);
    }
    const __m256i low_bytes = _mm256_set1_epi16(0x00FF);
    for (int i = 0; i < kImages; ++i) {
      for (int c = 0; c < kCopiesPerPass; ++c) {
        even_words[i][c] =
            _mm256_add_epi16(even_words[i][c], _mm256_and_si256(sums[i][c], low_bytes));
        odd_words[i][c] = _mm256_add_epi16(odd_words[i][c], _mm256_srli_epi16(sums[i][c], 8));
      }
    }
  }
  for (int i = 0; i < kImages; ++i) {
    for (int c = 0; c < kCopiesPerPass; ++c) {
      const int r = kHalf * kCopiesPerPass + c;
      alignas(kVectorBytes) uint16_t even[16];
      alignas(kVectorBytes) uint16_t odd[16];
      _mm256_store_si256(reinterpret_cast<__m256i*>(even), even_words[i][c]);
      _mm256_store_si256(reinterpret_cast<__m256i*>(odd), odd_words[i][c]);
      for (std::size_t j = 0; j < 16; ++j) {
        counts[i][8 * (2 * j) + r] = even[j];
        counts[i][8 * (2 * j + 1) + r] = odd[j];
      }
    }
  }
}

// Images 0..kImages-1 (their offsets made) against all eight copies.
template <int kImages>
[[SONOTRACE_AVX2]] inline void CountImages(const WindowNibbles& nibbles, const uint8_t* table_bytes,
                                           const TableOffsets* offsets,
                                           std::array<uint32_t, kMoves>* counts) {
  CountPass<kImages, 0>(nibbles, table_bytes, offsets, counts);
  CountPass<kImages, 1>(nibbles, table_bytes, offsets, counts);
}

}  // namespace sonotrace::kernels::avx2_lookups

#endif
