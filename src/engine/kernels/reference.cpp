// The kernels exactly as first designed: the whole SignWindow moved one bit at a time,
// as 16-bit words with a carry (one pattern) or as 64-bit quarters (5..12 patterns), and
// the counting done as the 386 and MMX code did it: BitCountTable lookups, and the SWAR
// sum with bytewise saturating adds. Slow on purpose; the fast kernels are checked
// against it.
#include "engine/kernels/kernel.h"
#include "engine/sample_bytes.h"

namespace sonotrace::kernels {
namespace {

constexpr std::size_t kSignWindowWords = kSignWindowBytes / 2;     // 1168
constexpr std::size_t kPieceBytes = 32;                            // four 64-bit quarters
constexpr std::size_t kWindowPieces = kWindowBytes / kPieceBytes;  // 72
constexpr uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0F;               // M4
constexpr uint64_t kNibbleLowBits = 0x1111111111111111;            // M1

uint64_t LoadQuarter(const uint8_t* bytes) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

void StoreQuarter(uint8_t* bytes, uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

constexpr uint64_t kByteHighBits = 0x8080808080808080;
constexpr uint64_t kWordHighBits = 0x8000800080008000;

// PADDB: eight bytes added, each wrapping on its own (the top bit of each byte added
// apart so that no carry crosses into the next byte).
uint64_t AddBytes(uint64_t a, uint64_t b) {
  return ((a & ~kByteHighBits) + (b & ~kByteHighBits)) ^ ((a ^ b) & kByteHighBits);
}

// PADDUSB: eight unsigned bytes added with saturation at 255.
uint64_t AddBytesSaturating(uint64_t a, uint64_t b) {
  const uint64_t sum = AddBytes(a, b);
  const uint64_t carry_out = ((a & b) | ((a | b) & ~sum)) & kByteHighBits;
  return sum | ((carry_out >> 7) * 0xFF);
}

// PADDW: four 16-bit lanes added, each wrapping on its own.
uint64_t AddWords(uint64_t a, uint64_t b) {
  return ((a & ~kWordHighBits) + (b & ~kWordHighBits)) ^ ((a ^ b) & kWordHighBits);
}

// PUNPCKLBW / PUNPCKHBW with zero: four bytes widened to four 16-bit lanes.
uint64_t WidenBytes(uint32_t four_bytes) {
  const uint64_t x = four_bytes;
  return (x & 0xFF) | ((x & 0xFF00) << 8) | ((x & 0xFF0000) << 16) | ((x & 0xFF000000) << 24);
}

void RunOnePattern(WorkAreaSpan work_area, const BitCountTable& table, SlotStats& stats) {
  uint8_t* sign_window = work_area.data();
  const uint8_t* image = sign_window + kSignWindowBytes;  // PatternImage 1
  StartStats(stats);
  for (int move = 0; move < kMoves; ++move) {
    // Rotate each word left through the carry, lowest address first.
    unsigned carry = 0;
    for (std::size_t word = 0; word < kSignWindowWords; ++word) {
      const uint16_t value = LoadWord(sign_window + 2 * word);
      StoreWord(sign_window + 2 * word, static_cast<uint16_t>((value << 1) | carry));
      carry = value >> 15;
    }
    // Count agreements in pieces of 16 bytes; the table holds zero bits per byte.
    const uint8_t* window = sign_window + kHeadBytes;
    uint16_t count = 0;
    for (std::size_t piece = 0; piece < kWindowBytes / 16; ++piece) {
      unsigned piece_total = 0;
      for (std::size_t word = 0; word < 8; ++word) {
        const std::size_t offset = piece * 16 + word * 2;
        const uint16_t x = LoadWord(window + offset) ^ LoadWord(image + offset);
        piece_total += table[x & 0xFF] + table[x >> 8];
      }
      count = static_cast<uint16_t>(count + piece_total);
    }
    AddCount(stats, count);
  }
}

// The set bits per byte position of x0..x3 together (each byte 0..32).
uint64_t CountPieceBits(const uint64_t (&x)[4]) {
  uint64_t a = 0;
  for (int q = 0; q < 4; ++q) {
    const int terms = q < 3 ? 4 : 3;
    for (int shift = 0; shift < terms; ++shift) {
      a = AddBytesSaturating(a, (x[q] >> shift) & kNibbleLowBits);
    }
  }
  const uint64_t held_back = (x[3] >> 3) & kNibbleLowBits;
  uint64_t b = AddBytes(a & kLowNibbles, (a >> 4) & kLowNibbles);
  b = AddBytes(b, held_back & kLowNibbles);
  b = AddBytes(b, (held_back >> 4) & kLowNibbles);
  return b;
}

void RunMmxStyle(int patterns, WorkAreaSpan work_area, SlotStatsBlock& stats) {
  uint8_t* sign_window = work_area.data();
  for (int p = 0; p < patterns; ++p) StartStats(stats[p]);
  for (int move = 0; move < kMoves; ++move) {
    // The head's four quarters, each taking in bit 63 of the one below.
    uint64_t carry = 0;
    for (int q = 0; q < 4; ++q) {
      const uint64_t old = LoadQuarter(sign_window + 8 * q);
      StoreQuarter(sign_window + 8 * q, (old << 1) | carry);
      carry = old >> 63;
    }
    uint64_t accumulators[kMaxSlots] = {};
    for (std::size_t piece = 0; piece < kWindowPieces; ++piece) {
      uint8_t* window_piece = sign_window + kHeadBytes + piece * kPieceBytes;
      uint64_t q[4];
      for (int i = 0; i < 4; ++i) {
        const uint64_t old = LoadQuarter(window_piece + 8 * i);
        q[i] = (old << 1) | carry;
        carry = old >> 63;
        StoreQuarter(window_piece + 8 * i, q[i]);
      }
      for (int p = 0; p < patterns; ++p) {
        // PatternImage p + 1 lies (p + 1) * 2304 bytes after this window piece.
        const uint8_t* image_piece = window_piece + (p + 1) * kImageBytes;
        uint64_t x[4];
        for (int i = 0; i < 4; ++i) x[i] = q[i] ^ LoadQuarter(image_piece + 8 * i);
        const uint64_t b = CountPieceBits(x);
        const uint64_t widened = AddWords(WidenBytes(static_cast<uint32_t>(b)),
                                          WidenBytes(static_cast<uint32_t>(b >> 32)));
        accumulators[p] = AddWords(accumulators[p], widened);
      }
    }
    for (int p = 0; p < patterns; ++p) {
      const uint64_t lanes = accumulators[p];
      const auto count = static_cast<uint16_t>((lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) +
                                               ((lanes >> 32) & 0xFFFF) + (lanes >> 48));
      AddCount(stats[p], count);
    }
  }
}

}  // namespace

void RunReferenceKernel(int patterns, WorkAreaSpan work_area, const BitCountTable& table,
                        SlotStatsBlock& stats) {
  const int kernel = KernelPatterns(patterns);
  if (kernel == 1) {
    RunOnePattern(work_area, table, stats[0]);
  } else {
    RunMmxStyle(kernel, work_area, stats);
  }
}

}  // namespace sonotrace::kernels
