// Smoothing, slope bits and the BitCountTable, from worked values.
#include <gtest/gtest.h>

#include <vector>

#include "engine/bit_count.h"
#include "engine/sample_bytes.h"
#include "engine/slope_bits.h"
#include "engine/smoothing.h"

namespace sonotrace {
namespace {

// Lays the samples out two bytes each, as SmoothBlock rewrites them and MakeSlopeBits reads them.
std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) StoreSample(bytes.data() + 2 * i, samples[i]);
  return bytes;
}

// The inverse of Bytes, used to read the result back after SmoothBlock has replaced the samples in
// place.
std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = LoadSample(bytes.data() + 2 * i);
  return samples;
}

// One row: the state before, the input, and the output and state expected after it. When the input
// has a single sample, two_back_after is the old one_back, since the history moves on by one place
// only.
struct SmoothingCase {
  const char* why;
  int16_t two_back, one_back;
  std::vector<int16_t> input;
  std::vector<int16_t> output;
  int16_t two_back_after, one_back_after;
};

// In the row of -1 values every half floors to -1, so a pass gives ((-1 + -1) >> 1) + -1 = -2. The
// halves of -2 are -1 as well, so the second pass stays at -2 instead of sinking further.
TEST(SmoothBlock, WorkedValues) {
  const SmoothingCase cases[] = {
      // First pass 1, 4; the state keeps the first pass's outputs, not the raw 4, 8.
      {"two samples from silence", 0, 0, {4, 8}, {0, 1}, 1, 4},
      {"shifts floor: -1 halves to -1", -1, -1, {-1, -1, -1, -1}, {-2, -2, -2, -2}, -2, -2},
      // First pass ((16383 + -16384) >> 1) + 16383: the floor of -1/2 is -1, so 16382 and
      // not 16383, which the state keeps; the second pass gives 12287 + 16383.
      {"full scale down after full scale up", 32767, 32767, {-32768}, {28670}, 32767, 16382},
      {"full scale holds without overflow",
       -32768,
       -32768,
       {-32768, -32768},
       {-32768, -32768},
       -32768,
       -32768},
      {"no samples leave the state", 5, 9, {}, {}, 5, 9},
  };
  for (const SmoothingCase& c : cases) {
    SCOPED_TRACE(c.why);
    ConditioningState state;
    state.two_back = c.two_back;
    state.one_back = c.one_back;
    std::vector<uint8_t> bytes = Bytes(c.input);
    SmoothBlock(state, bytes);
    EXPECT_EQ(Samples(bytes), c.output);
    EXPECT_EQ(state.two_back, c.two_back_after);
    EXPECT_EQ(state.one_back, c.one_back_after);
  }
}

TEST(SmoothBlock, NextBlockContinuesFromTheCarriedState) {
  ConditioningState state;
  state.two_back = 0;
  state.one_back = 0;
  std::vector<uint8_t> first = Bytes({4, 8});
  // Leaves the state (1, 4), the same as the first row of the worked values.
  SmoothBlock(state, first);
  // From (1, 4): first pass 8 -> ((0 + 4) >> 1) + 2 = 4; second pass 4 -> 1 + 2 = 3.
  std::vector<uint8_t> second = Bytes({8});
  SmoothBlock(state, second);
  EXPECT_EQ(Samples(second), std::vector<int16_t>{3});
  // The old one_back, 4, has moved here; the 4 in one_back is the new first-pass output.
  EXPECT_EQ(state.two_back, 4);
  EXPECT_EQ(state.one_back, 4);
}

// Bit 15 of the one word made from a group of 16 equal samples v, after the slope state p.
uint16_t FirstBitAfter(uint16_t p, int16_t v) {
  ConditioningState state;
  state.slope = p;
  const std::vector<uint8_t> group = Bytes(std::vector<int16_t>(16, v));
  std::array<uint8_t, 2> word{};
  MakeSlopeBits(state, group, 1, word);
  // Only the first sample is compared with p; the other 15 are compared with their equals, so bits
  // 14..0 must be clear.
  EXPECT_EQ(LoadWord(word.data()) & 0x7FFF, 0) << "equal samples give 0";
  EXPECT_EQ(state.slope, static_cast<uint16_t>(v));
  return LoadWord(word.data()) >> 15;
}

// The pairs that cross the sign decide it: 32767 then -32768 is 0x7FFF then 0x8000, a rise, while
// -1 then 0 is 0xFFFF then 0, a fall.
TEST(MakeSlopeBits, ComparesAsUnsigned) {
  struct Case {
    int16_t previous, next;
    uint16_t bit;
  };
  for (const Case& c : {Case{32767, -32768, 1}, Case{-1, 0, 0}, Case{5, 5, 0}, Case{3, 7, 1},
                        Case{0, -1, 1}, Case{7, 3, 0}}) {
    SCOPED_TRACE(std::to_string(c.previous) + " then " + std::to_string(c.next));
    EXPECT_EQ(FirstBitAfter(static_cast<uint16_t>(c.previous), c.next), c.bit);
  }
}

TEST(MakeSlopeBits, FirstGroupAtTheHighestAddressFirstSampleInBit15) {
  ConditioningState state;
  // Below the first sample, 20, so that the first bit of group 1 is set too.
  state.slope = 10;
  std::vector<int16_t> samples;
  for (int i = 0; i < 16; ++i) samples.push_back(static_cast<int16_t>(20 + i));  // rising
  samples.push_back(100);  // group 2: one step up, then flat
  for (int i = 1; i < 16; ++i) samples.push_back(100);
  // The first of these compares with the 100 that ended group 2, so the group border gives no bit.
  for (int i = 0; i < 15; ++i) samples.push_back(100);  // group 3: flat, last sample up
  samples.push_back(101);
  std::array<uint8_t, 6> bits{};
  MakeSlopeBits(state, Bytes(samples), 3, bits);
  EXPECT_EQ(LoadWord(bits.data() + 4), 0xFFFF);  // group 1
  EXPECT_EQ(LoadWord(bits.data() + 2), 0x8000);  // group 2
  EXPECT_EQ(LoadWord(bits.data() + 0), 0x0001);  // group 3: the newest sample is bit 0
  EXPECT_EQ(state.slope, 101);
}

TEST(MakeSlopeBits, NothingWrittenPastAShortDestination) {
  ConditioningState state;
  std::array<uint8_t, 3> bits{0xAA, 0xAA, 0xAA};
  // Two groups would fill four bytes, but the span covers two of the three; the last byte shows
  // whether anything is written beyond the span.
  MakeSlopeBits(state, Bytes(std::vector<int16_t>(32, 1)), 2, std::span<uint8_t>(bits).first(2));
  EXPECT_EQ(bits[2], 0xAA);
}

// An entry is 8 less the set bits of its index, wherever they stand: 0x01 and 0x80 both give 7.
TEST(BitCountTable, HoldsZeroBitsPerByte) {
  BitCountTable table{};
  FillBitCountTable(table);
  EXPECT_EQ(table[0x00], 8);
  EXPECT_EQ(table[0xFF], 0);
  EXPECT_EQ(table[0x01], 7);
  EXPECT_EQ(table[0x80], 7);
  EXPECT_EQ(table[0x0F], 4);
  EXPECT_EQ(table[0xFE], 1);
  std::vector<uint8_t> image(2304, 0);
  EXPECT_EQ(CountZeroBits(table, image), 18'432);
  // The first and last bytes are changed so that both ends must be counted: 0xFF takes away 8 zero
  // bits and 0x81 takes away 2, together 10.
  image[0] = 0xFF;
  image[2303] = 0x81;
  EXPECT_EQ(CountZeroBits(table, image), 18'432 - 10);
}

}  // namespace
}  // namespace sonotrace
