// The views' conditionings. The specified one must be the program's own: a pattern image
// made by the views at speed 1 is the program's PatternImage, and the input block by block
// gives the comparison's head bits. The signed one: bits of a known signal, the same bits
// however the input is cut into blocks, and the steps across zero that the unsigned compare
// cannot see.
#include "host/views/view_conditioning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/pattern_image.h"
#include "engine/sample_bytes.h"
#include "engine/slope_bits.h"
#include "engine/smoothing.h"
#include "host/views/speed_samples.h"
#include "support/kernel_fixture.h"

namespace sonotrace::host::views {
namespace {

PatternSamples NoiseSamples(unsigned seed, int amplitude) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(-amplitude, amplitude);
  PatternSamples samples{};
  for (int16_t& sample : samples) sample = static_cast<int16_t>(value(random));
  return samples;
}

std::vector<uint8_t> Bytes(std::span<const int16_t> samples) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  StoreSamples(samples, bytes.data());
  return bytes;
}

TEST(ViewConditioning, TheSpecifiedImageAtSpeedOneIsTheProgramsPatternImage) {
  for (const int amplitude : {32767, 3000, 40}) {
    const PatternSamples samples = NoiseSamples(static_cast<unsigned>(amplitude), amplitude);
    ASSERT_EQ(SpeedSamples(samples, 1.0), samples);

    std::array<uint8_t, kImageBytes> image{};
    MakeViewImage(Conditioning::kSpecified, SpeedSamples(samples, 1.0), image);

    test_support::WorkAreaBuffer area;
    ConditioningState state;  // slope 0, as the views start
    std::vector<uint8_t> bytes = Bytes(samples);
    ASSERT_TRUE(BuildPatternImageFromSamples(state, test_support::FilledBitCountTable(),
                                             area.View(), bytes, 1));
    EXPECT_TRUE(std::ranges::equal(image, area.View().Image(1))) << amplitude;
  }
}

TEST(ViewConditioning, TheSpecifiedInputIsTheComparisonsHeadBlockByBlock) {
  const PatternSamples samples = NoiseSamples(7, 20'000);
  ViewConditioner views(Conditioning::kSpecified);
  ConditioningState program;  // the comparison's state, as a program starts it
  for (std::size_t block = 0; block < 10; ++block) {
    const std::span<const int16_t, kBlockSamples> input(samples.data() + block * kBlockSamples,
                                                        kBlockSamples);
    std::array<uint8_t, kHeadBytes> head{};
    views.Block(input, head);
    std::vector<uint8_t> bytes = Bytes(input);
    std::array<uint8_t, kHeadBytes> expected{};
    SmoothBlock(program, bytes);
    MakeSlopeBits(program, bytes, kBlockSamples / kSamplesPerSlopeGroup, expected);
    EXPECT_EQ(head, expected) << block;
  }
}

// The signed bits of `samples` from the state (0, 0) and previous 0, one sample per entry
// (1: a rise), in input order.
std::vector<int> SignedRises(std::span<const int16_t> samples) {
  int16_t two_back = 0, one_back = 0, previous = 0;
  std::vector<uint8_t> words(samples.size() / 8);
  SignedSlopeBits(two_back, one_back, previous, samples, words);
  std::vector<int> rises;
  const std::size_t groups = samples.size() / 16;
  for (std::size_t group = 0; group < groups; ++group) {
    const uint16_t word = LoadWord(words.data() + (groups - 1 - group) * 2);
    for (int j = 0; j < 16; ++j) rises.push_back((word >> (15 - j)) & 1);
  }
  return rises;
}

TEST(ViewConditioning, SignedBitsOfKnownSignals) {
  // A ramp from negative to positive rises at every sample once the filter has filled
  // from its state of zeros (after its first three), also where it crosses zero.
  std::vector<int16_t> ramp(64);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(-3200 + 100 * i);
  const std::vector<int> rises = SignedRises(ramp);
  EXPECT_EQ(rises[0], 0);  // -800 after 0: the filter starts from a state of zeros
  EXPECT_EQ(rises[2], 0);  // -3125 after -2400
  EXPECT_TRUE(std::all_of(rises.begin() + 3, rises.end(), [](int r) { return r == 1; }));

  // The specified compare, unsigned, loses exactly the rise where the smoothed ramp steps
  // from negative to zero or above (its first bit is a rise from the slope state 0).
  std::vector<uint8_t> bytes = Bytes(ramp);
  ConditioningState state{};
  state.two_back = state.one_back = ramp[0];
  SmoothBlock(state, bytes);
  std::array<uint8_t, 8> unsigned_words{};
  MakeSlopeBits(state, bytes, 4, unsigned_words);
  int unsigned_ones = 0;
  for (uint8_t byte : unsigned_words) unsigned_ones += std::popcount(byte);
  EXPECT_EQ(unsigned_ones, 63);

  // A falling signal never rises once the filter has filled; a constant one never.
  std::vector<int16_t> fall(32);
  for (std::size_t i = 0; i < fall.size(); ++i) fall[i] = static_cast<int16_t>(500 - 60 * i);
  const std::vector<int> falls = SignedRises(fall);
  EXPECT_TRUE(std::all_of(falls.begin() + 3, falls.end(), [](int r) { return r == 0; }));
  const std::vector<int> flat = SignedRises(std::vector<int16_t>(32, -77));
  EXPECT_TRUE(std::all_of(flat.begin(), flat.end(), [](int r) { return r == 0; }));

  // A tone at a quarter of the rate (0, A, 0, -A) rises at every other sample.
  std::vector<int16_t> tone(64);
  for (std::size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<int16_t>(i % 4 == 1 ? 8000 : i % 4 == 3 ? -8000 : 0);
  }
  const std::vector<int> turns = SignedRises(tone);
  int ones = 0;
  for (std::size_t i = 4; i < turns.size(); ++i) ones += turns[i];
  EXPECT_EQ(ones, 30);
}

TEST(ViewConditioning, SignedBitsDoNotDependOnHowTheInputIsCut) {
  const PatternSamples samples = NoiseSamples(11, 30'000);
  std::array<uint8_t, kImageBytes> whole{};
  MakeViewImage(Conditioning::kSigned, samples, whole);

  // The same samples as input blocks, from the image's starting state: block k's head is
  // the image's turn k (turn 71 at the image's lowest bytes).
  ViewConditioner blocks(Conditioning::kSigned);
  std::array<int16_t, kBlockSamples> lead{};
  lead.fill(samples[0]);  // brings the carried pair to (first, first), previous to ...
  std::array<uint8_t, kHeadBytes> ignored{};
  blocks.Block(lead, ignored);
  // ... the smoothed value of a constant: the first sample itself. The image starts from a
  // previous of 0, so its first bit may differ; every later one must agree.
  for (std::size_t turn = 0; turn < kPatternSamples / kBlockSamples; ++turn) {
    std::array<uint8_t, kHeadBytes> head{};
    blocks.Block(std::span<const int16_t, kBlockSamples>(samples.data() + turn * kBlockSamples,
                                                         kBlockSamples),
                 head);
    std::array<uint8_t, kHeadBytes> expected{};
    std::copy_n(whole.begin() + static_cast<std::ptrdiff_t>(kImageBytes - kHeadBytes * (turn + 1)),
                kHeadBytes, expected.begin());
    if (turn == 0) {
      // The first sample is bit 15 of the block's last word (highest address).
      head[kHeadBytes - 1] &= 0x7F;
      expected[kHeadBytes - 1] &= 0x7F;
    }
    EXPECT_EQ(head, expected) << turn;
  }
}

}  // namespace
}  // namespace sonotrace::host::views
