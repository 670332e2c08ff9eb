// The portable kernels' population count: bytewise bit counts of several words added before
// they are folded, so that one fold serves sixteen words.
#pragma once

#include <cstdint>

namespace sonotrace::kernels {

inline constexpr uint64_t kPairBits = 0x5555555555555555;
inline constexpr uint64_t kNibblePairs = 0x3333333333333333;
inline constexpr uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0F;
inline constexpr uint64_t kLowBytesOfWords = 0x00FF00FF00FF00FF;
inline constexpr uint64_t kLowWordOfEach = 0x0001000100010001;

// Bytewise bit counts of two words added (each byte 0..16).
inline uint64_t ByteCountsOfTwo(uint64_t x, uint64_t y) {
  x -= (x >> 1) & kPairBits;
  y -= (y >> 1) & kPairBits;
  x = (x & kNibblePairs) + ((x >> 2) & kNibblePairs);  // nibbles 0..4
  y = (y & kNibblePairs) + ((y >> 2) & kNibblePairs);
  const uint64_t s = x + y;                             // nibbles 0..8
  return (s & kLowNibbles) + ((s >> 4) & kLowNibbles);  // bytes 0..16
}

// The sum of eight byte counts of at most 128 each: bytes to four 16-bit lanes (each at most
// 256), then all four lanes summed in the top lane (at most 1024).
inline uint32_t SumOfByteCounts(uint64_t bytes) {
  const uint64_t words = (bytes & kLowBytesOfWords) + ((bytes >> 8) & kLowBytesOfWords);
  return static_cast<uint32_t>((words * kLowWordOfEach) >> 48);
}

}  // namespace sonotrace::kernels
