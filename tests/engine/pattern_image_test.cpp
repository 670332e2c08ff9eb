// Building PatternImages: the acceptance range at its exact bounds, silence, and the slope
// state that runs on from one image into the next.
#include "engine/pattern_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <vector>

#include "engine/sample_bytes.h"
#include "support/kernel_fixture.h"

namespace sonotrace {
namespace {

using test_support::WorkAreaBuffer;

// A ramp of `rising` samples stepping up by 2 (so that every smoothed step rises too),
// then a flat tail: the image has about `rising` one bits, all other bits 0. The values
// stay positive, so no unsigned wrap adds a bit.
std::vector<uint8_t> RampThenFlat(int rising) {
  std::vector<uint8_t> bytes(kPatternSampleBytes);
  for (int i = 0; i < static_cast<int>(kPatternSamples); ++i) {
    StoreSample(bytes.data() + 2 * i, static_cast<int16_t>(100 + 2 * std::min(i, rising)));
  }
  return bytes;
}

std::size_t ZeroBits(std::span<const uint8_t> bits) {
  std::size_t ones = 0;
  for (uint8_t byte : bits) ones += static_cast<std::size_t>(std::popcount(byte));
  return bits.size() * 8 - ones;
}

struct Built {
  bool accepted = false;
  std::size_t zeros = 0;  // counted independently of the BitCountTable
};

Built Build(WorkAreaBuffer& area, std::vector<uint8_t> samples, std::size_t k) {
  ConditioningState state;  // as at load: slope state 0
  const BitCountTable table = test_support::FilledBitCountTable();
  const bool accepted = BuildPatternImageFromSamples(state, table, area.View(), samples, k);
  return {accepted, ZeroBits(area.View().Window())};
}

// The ramp length whose image has exactly `zeros` zero bits.
std::optional<int> RampFor(std::size_t zeros) {
  const int guess = kImageBits - static_cast<int>(zeros);
  for (int rising = guess - 8; rising <= guess + 8; ++rising) {
    WorkAreaBuffer area;
    if (Build(area, RampThenFlat(rising), 1).zeros == zeros) return rising;
  }
  return std::nullopt;
}

TEST(BuildPatternImage, AcceptsExactlyTheZeroCountsFrom8732To9699) {
  struct Case {
    std::size_t zeros;
    bool accepted;
  };
  for (const Case& c : {Case{8'731, false}, Case{8'732, true}, Case{9'216, true}, Case{9'699, true},
                        Case{9'700, false}}) {
    SCOPED_TRACE(std::to_string(c.zeros) + " zero bits");
    const std::optional<int> rising = RampFor(c.zeros);
    ASSERT_TRUE(rising.has_value()) << "no ramp gives that count";
    WorkAreaBuffer area;
    std::fill(area.bytes.begin(), area.bytes.end(), 0xA5);
    const Built built = Build(area, RampThenFlat(*rising), 3);
    EXPECT_EQ(built.zeros, c.zeros);
    EXPECT_EQ(built.accepted, c.accepted);
    const auto image = area.View().Image(3);
    if (c.accepted) {
      EXPECT_TRUE(std::ranges::equal(image, area.View().Window()));
    } else {
      EXPECT_TRUE(std::ranges::all_of(image, [](uint8_t b) { return b == 0xA5; }))
          << "a refused image must leave PatternImage 3 as it was";
    }
    // The other images are never touched.
    EXPECT_TRUE(std::ranges::all_of(area.View().Image(2), [](uint8_t b) { return b == 0xA5; }));
    EXPECT_TRUE(std::ranges::all_of(area.View().Image(4), [](uint8_t b) { return b == 0xA5; }));
  }
}

TEST(BuildPatternImage, SilenceIsRefused) {
  for (const int16_t level : {int16_t{0}, int16_t{-700}, int16_t{12'000}}) {
    SCOPED_TRACE(level);
    std::vector<uint8_t> samples(kPatternSampleBytes);
    for (int i = 0; i < static_cast<int>(kPatternSamples); ++i)
      StoreSample(samples.data() + 2 * i, level);
    WorkAreaBuffer area;
    const Built built = Build(area, samples, 1);
    EXPECT_FALSE(built.accepted);
    // All bits 0, but the first may be 1: it compares with the slope state left before.
    EXPECT_GE(built.zeros, 18'431u);
  }
}

TEST(BuildPatternImage, SmoothingStartsFromTheFirstSample) {
  // From the state (first, first) a flat recording smooths to itself: no slope at its
  // start. From the load-time state (32767, 32767) it would start with a falling edge.
  std::vector<uint8_t> samples(kPatternSampleBytes);
  for (int i = 0; i < static_cast<int>(kPatternSamples); ++i)
    StoreSample(samples.data() + 2 * i, 1'000);
  ConditioningState state;
  state.slope = 1'000;
  WorkAreaBuffer area;
  const BitCountTable table = test_support::FilledBitCountTable();
  BuildPatternImageFromSamples(state, table, area.View(), samples, 1);
  EXPECT_EQ(ZeroBits(area.View().Window()), 18'432u);
  EXPECT_EQ(state.two_back, 1'000);
  EXPECT_EQ(state.one_back, 1'000);
}

TEST(BuildPatternImage, FirstBitFollowsTheEndOfThePreviousImage) {
  const BitCountTable table = test_support::FilledBitCountTable();
  auto flat = [](int16_t level) {
    std::vector<uint8_t> samples(kPatternSampleBytes);
    for (int i = 0; i < static_cast<int>(kPatternSamples); ++i)
      StoreSample(samples.data() + 2 * i, level);
    return samples;
  };
  // The first sample's bit is the image's highest bit (bit 7 of its last byte).
  auto first_bit_after = [&](int16_t previous_level) {
    ConditioningState state;
    WorkAreaBuffer area;
    std::vector<uint8_t> first = flat(previous_level);
    std::vector<uint8_t> second = flat(5'000);
    BuildPatternImageFromSamples(state, table, area.View(), first, 1);
    BuildPatternImageFromSamples(state, table, area.View(), second, 2);
    return area.View().Window()[kImageBytes - 1] >> 7;
  };
  EXPECT_EQ(first_bit_after(3'000), 1);  // 3000 < 5000: a rise
  EXPECT_EQ(first_bit_after(9'000), 0);
}

TEST(BuildPatternImage, ShortSampleSpanOrBadSlotIsRefusedWithoutWriting) {
  WorkAreaBuffer area;
  std::fill(area.bytes.begin(), area.bytes.end(), 0x5A);
  ConditioningState state;
  const BitCountTable table = test_support::FilledBitCountTable();
  std::vector<uint8_t> samples = RampThenFlat(9'000);
  EXPECT_FALSE(BuildPatternImageFromSamples(state, table, area.View(),
                                            std::span<uint8_t>(samples).first(100), 1));
  EXPECT_FALSE(BuildPatternImageFromSamples(state, table, area.View(), samples, 0));
  EXPECT_FALSE(BuildPatternImageFromSamples(state, table, area.View(), samples, 13));
  EXPECT_TRUE(std::ranges::all_of(area.bytes, [](uint8_t b) { return b == 0x5A; }));
}

}  // namespace
}  // namespace sonotrace
