// SmoothBlock and MakeSlopeBits work on local copies in vector-friendly loops; here they are
// held to the literal sample-by-sample loops over the buffer, on random and extreme data,
// random carried states, every length around the chunk sizes, and chains of blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/sample_bytes.h"
#include "engine/slope_bits.h"
#include "engine/smoothing.h"

namespace sonotrace {
namespace {

// The literal pass: in place, sample by sample, the input (not the output) running on.
void LiteralPass(std::span<uint8_t> sample_bytes, int16_t& two_back, int16_t& one_back) {
  // With x, a and b form a three-sample window: a is the input two samples back, b the one just
  // before. They start from the carried state, so the first two outputs of a block still depend on
  // the block before it.
  int a = two_back;
  int b = one_back;
  // An odd last byte falls out of the division and is neither read nor written.
  const std::size_t count = sample_bytes.size() / 2;
  uint8_t* bytes = sample_bytes.data();
  for (std::size_t i = 0; i < count; ++i) {
    const int x = LoadSample(bytes + 2 * i);
    // The weights are about 1/4, 1/2, 1/4, but every shift floors by itself, so the shifts can't
    // be merged: three samples of 1 give 0 here, while (1 + 2 + 1) >> 2 would give 1. The result
    // stays within -32768..32766, so the cast below loses nothing and no clipping is needed.
    const int y = (((a >> 1) + (x >> 1)) >> 1) + (b >> 1);
    StoreSample(bytes + 2 * i, static_cast<int16_t>(y));
    // x was loaded before the store replaced its bytes, so the raw sample is still at hand. a must
    // take b before b takes x, or both would hold the newest sample.
    a = b;
    b = x;
  }
  // Both values are loaded samples or the starting state, so they fit 16 bits. With no samples the
  // state goes back as it came.
  two_back = static_cast<int16_t>(a);
  one_back = static_cast<int16_t>(b);
}

// Both passes start from the same carried state, the first on copies of it. The second pass reads
// the first one's output, so the state it leaves consists of first-pass values. One sample 8 from
// state (0, 0): the first pass gives 2, the second 0, and the state becomes (0, 2).
void LiteralSmoothBlock(ConditioningState& state, std::span<uint8_t> sample_bytes) {
  int16_t first_two_back = state.two_back;
  int16_t first_one_back = state.one_back;
  LiteralPass(sample_bytes, first_two_back, first_one_back);
  LiteralPass(sample_bytes, state.two_back, state.one_back);
}

// Makes one bit per sample, 1 where the sample is above the one before it, and packs each group
// into a word. It checks no sizes: the source must hold all samples of the groups and the
// destination two bytes per group.
void LiteralMakeSlopeBits(ConditioningState& state, std::span<const uint8_t> smoothed_bytes,
                          std::size_t groups, std::span<uint8_t> destination) {
  uint16_t previous = state.slope;
  const uint8_t* source = smoothed_bytes.data();
  for (std::size_t group = 0; group < groups; ++group) {
    uint16_t word = 0;
    for (int i = 0; i < kSamplesPerSlopeGroup; ++i) {
      // Loaded as an unsigned word, so a sample of -1 counts as 65535 and ranks above 0. A signed
      // load would change the bits wherever the sign changes.
      const uint16_t value = LoadWord(source + 2 * i);
      // Every later sample pushes the earlier bits up, so the first of the group ends in the
      // highest place. Equal neighbours give 0.
      word = static_cast<uint16_t>((word << 1) | (previous < value ? 1 : 0));
      previous = value;
    }
    // The words run backwards through the destination: of three groups, group 0 goes to byte 4,
    // group 1 to byte 2 and group 2 to byte 0.
    StoreWord(destination.data() + (groups - 1 - group) * 2, word);
    // previous is not reset here, so the first bit of the next group compares across the group
    // border.
    source += 2 * kSamplesPerSlopeGroup;
  }
  state.slope = previous;
}

// Kinds of sample data that reach different corners of the shifts and compares.
enum class Data { kFullRange, kNearZero, kExtremesOnly, kAlternatingExtremes, kAllMin, kAllMax };

// The random kinds draw from the caller's generator and the fixed ones leave it untouched. The
// data of a case therefore depends on the seed and on all draws before it; a changed order of
// cases changes the samples.
std::vector<int16_t> MakeSamples(Data data, std::size_t count, std::mt19937& random) {
  std::uniform_int_distribution<int> full(-32768, 32767);
  std::uniform_int_distribution<int> near_zero(-3, 3);  // equal neighbours and sign changes
  std::bernoulli_distribution coin;
  std::vector<int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    int v = 0;
    switch (data) {
      case Data::kFullRange:
        v = full(random);
        break;
      case Data::kNearZero:
        v = near_zero(random);
        break;
      case Data::kExtremesOnly:
        v = coin(random) ? 32767 : -32768;
        break;
      case Data::kAlternatingExtremes:
        // Even indexes get the minimum, so neighbours always differ by the full range and the
        // slope bits alternate.
        v = i % 2 == 0 ? -32768 : 32767;
        break;
      case Data::kAllMin:
        v = -32768;
        break;
      case Data::kAllMax:
        v = 32767;
        break;
    }
    samples[i] = static_cast<int16_t>(v);
  }
  return samples;
}

std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) StoreSample(bytes.data() + 2 * i, samples[i]);
  return bytes;
}

// The chained tests pick from this list with block % 6, so a kind added here is not reached there
// until that divisor changes too.
constexpr Data kAllData[] = {Data::kFullRange,           Data::kNearZero, Data::kExtremesOnly,
                             Data::kAlternatingExtremes, Data::kAllMin,   Data::kAllMax};

// Carried states: the extremes, small values of both signs, and random ones.
std::vector<int16_t> StateValues(std::mt19937& random) {
  // The order matters: the smoothing test picks its one_back values from this list by index.
  std::vector<int16_t> values = {-32768, 32767, -1, 0, 1};
  std::uniform_int_distribution<int> full(-32768, 32767);
  for (int i = 0; i < 3; ++i) values.push_back(static_cast<int16_t>(full(random)));
  return values;
}

// Six kinds, 15 lengths, eight two_back and four one_back values make 2,880 comparisons.
TEST(SmoothBlockEquivalence, MatchesTheLiteralPassesForEveryLengthDataAndState) {
  std::mt19937 random(20240517);
  // Small and odd lengths, either side of the 256-sample chunk, a comparison block and a
  // pattern's 18,432 samples.
  const std::size_t lengths[] = {0, 1, 2, 3, 5, 15, 16, 17, 255, 256, 257, 511, 512, 513, 18432};
  const std::vector<int16_t> states = StateValues(random);
  for (const Data data : kAllData) {
    for (const std::size_t length : lengths) {
      // Made once per kind and length, so all 32 states run over the same samples.
      const std::vector<int16_t> samples = MakeSamples(data, length, random);
      for (const int16_t two_back : states) {
        // These are -32768, 32767, 1 and the second of the three random values.
        for (const int16_t one_back : {states[0], states[1], states[4], states[6]}) {
          SCOPED_TRACE("data " + std::to_string(static_cast<int>(data)) + ", " +
                       std::to_string(length) + " samples, state " + std::to_string(two_back) +
                       ", " + std::to_string(one_back));
          ConditioningState fast;
          fast.two_back = two_back;
          fast.one_back = one_back;
          // Copied after the fields are set, so both versions start from one state.
          ConditioningState literal = fast;
          std::vector<uint8_t> fast_bytes = Bytes(samples);
          std::vector<uint8_t> literal_bytes = fast_bytes;
          SmoothBlock(fast, fast_bytes);
          LiteralSmoothBlock(literal, literal_bytes);
          // An assertion ends the test at the first mismatch, and the trace above names its case.
          ASSERT_EQ(fast_bytes, literal_bytes);
          ASSERT_EQ(fast.two_back, literal.two_back);
          ASSERT_EQ(fast.one_back, literal.one_back);
        }
      }
    }
  }
}

TEST(SmoothBlockEquivalence, LeavesAnOddLastByteAlone) {
  std::mt19937 random(7);
  for (const std::size_t length : {0u, 1u, 256u, 257u}) {
    SCOPED_TRACE(std::to_string(length) + " samples and one byte");
    std::vector<uint8_t> fast_bytes = Bytes(MakeSamples(Data::kFullRange, length, random));
    fast_bytes.push_back(0xA5);
    std::vector<uint8_t> literal_bytes = fast_bytes;
    ConditioningState fast;
    ConditioningState literal;
    SmoothBlock(fast, fast_bytes);
    LiteralSmoothBlock(literal, literal_bytes);
    EXPECT_EQ(fast_bytes, literal_bytes);
    // The comparison above would also hold if both versions changed the last byte alike, so the
    // marker is checked by itself.
    EXPECT_EQ(fast_bytes.back(), 0xA5);
    EXPECT_EQ(fast.one_back, literal.one_back);
  }
}

// The states are never set again between blocks, so an error in what one block carries over
// reaches the samples of the next.
TEST(SmoothBlockEquivalence, ChainedBlocksCarryTheSameState) {
  std::mt19937 random(99);
  std::uniform_int_distribution<std::size_t> length(0, 600);
  ConditioningState fast;  // the program's start state, 32767 and 32767
  ConditioningState literal;
  for (int block = 0; block < 200; ++block) {
    SCOPED_TRACE("block " + std::to_string(block));
    // Comparison blocks mostly, with blocks of other lengths and kinds in between.
    const std::size_t samples = block % 3 == 0 ? length(random) : 256;
    // Every third block has a random length, possibly 0, and those indexes meet only kFullRange
    // and kAlternatingExtremes; the other four kinds come in blocks of 256.
    std::vector<uint8_t> fast_bytes = Bytes(MakeSamples(kAllData[block % 6], samples, random));
    std::vector<uint8_t> literal_bytes = fast_bytes;
    SmoothBlock(fast, fast_bytes);
    LiteralSmoothBlock(literal, literal_bytes);
    ASSERT_EQ(fast_bytes, literal_bytes);
    ASSERT_EQ(fast.two_back, literal.two_back);
    ASSERT_EQ(fast.one_back, literal.one_back);
  }
}

TEST(MakeSlopeBitsEquivalence, MatchesTheLiteralLoopForEveryGroupCountDataAndState) {
  std::mt19937 random(31337);
  // Either side of the 16-group chunk, a comparison block (16) and a pattern (1,152).
  const std::size_t group_counts[] = {0, 1, 2, 15, 16, 17, 31, 32, 33, 1152};
  // 0x7FFF and 0x8000 are neighbours as unsigned values but opposite ends as signed ones, so a
  // signed compare against the carried slope would show.
  const uint16_t slopes[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x1234};
  for (const Data data : kAllData) {
    for (const std::size_t groups : group_counts) {
      // One sample more than the groups use: the fast code must not read it into a bit.
      const std::vector<uint8_t> smoothed =
          Bytes(MakeSamples(data, groups * kSamplesPerSlopeGroup + 1, random));
      for (const uint16_t slope : slopes) {
        SCOPED_TRACE("data " + std::to_string(static_cast<int>(data)) + ", " +
                     std::to_string(groups) + " groups, slope " + std::to_string(slope));
        ConditioningState fast;
        fast.slope = slope;
        ConditioningState literal = fast;
        // Two spare bytes past the words: neither version may touch them.
        std::vector<uint8_t> fast_bits(groups * 2 + 2, 0x5A);
        std::vector<uint8_t> literal_bits = fast_bits;
        // The samples are only read, so both versions share one buffer; only the destinations need
        // to be separate.
        MakeSlopeBits(fast, smoothed, groups, fast_bits);
        LiteralMakeSlopeBits(literal, smoothed, groups, literal_bits);
        // The comparison covers the spare bytes too, so a word stored too far shows up here.
        ASSERT_EQ(fast_bits, literal_bits);
        ASSERT_EQ(fast.slope, literal.slope);
      }
    }
  }
}

TEST(MakeSlopeBitsEquivalence, ChainedBlocksCarryTheSameState) {
  std::mt19937 random(4242);
  std::uniform_int_distribution<std::size_t> group_count(0, 40);
  ConditioningState fast;
  ConditioningState literal;
  for (int block = 0; block < 200; ++block) {
    SCOPED_TRACE("block " + std::to_string(block));
    const std::size_t groups = block % 3 == 0 ? group_count(random) : 16;
    const std::vector<uint8_t> smoothed =
        Bytes(MakeSamples(kAllData[block % 6], groups * kSamplesPerSlopeGroup, random));
    // The destinations have exactly the needed size here, and none at all when the group count is
    // 0.
    std::vector<uint8_t> fast_bits(groups * 2);
    std::vector<uint8_t> literal_bits(groups * 2);
    MakeSlopeBits(fast, smoothed, groups, fast_bits);
    LiteralMakeSlopeBits(literal, smoothed, groups, literal_bits);
    ASSERT_EQ(fast_bits, literal_bits);
    ASSERT_EQ(fast.slope, literal.slope);
  }
}

}  // namespace
}  // namespace sonotrace
