// The masked view's rule on the cases that decide it: a short sound in silence or over a
// faint floor (its turns and one each side), a sound that fills the window, a steady noise
// and digital silence (every turn), where each turn's bytes lie in the image, and the scale
// of masked counts.
#include "host/views/sound_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "host/views/pattern_samples.h"
#include "host/views/view_set.h"

namespace sonotrace::host::views {
namespace {

// Noise at `floor` amplitude everywhere, and a tone at `loud` amplitude in turns
// [first_turn, end_turn).
PatternSamples Sound(int floor, int loud, int first_turn, int end_turn) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> noise(-floor, floor);
  PatternSamples samples{};
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const int turn = static_cast<int>(i) / kBlockSamples;
    double value = floor > 0 ? noise(random) : 0;
    if (turn >= first_turn && turn < end_turn)
      value += loud * std::sin(0.7 * static_cast<double>(i));
    samples[i] = static_cast<int16_t>(std::lround(value));
  }
  return samples;
}

std::array<bool, kPatternTurns> Turns(int first, int end) {
  std::array<bool, kPatternTurns> turns{};
  for (int t = std::max(first, 0); t < std::min(end, kPatternTurns); ++t) turns[t] = true;
  return turns;
}

TEST(SoundMask, TheTurnsThatHoldTheSound) {
  struct Case {
    const char* what;
    PatternSamples samples;
    std::array<bool, kPatternTurns> expected;
  };
  const Case cases[] = {
      // A fifth of the pattern: its 14 turns and one each side.
      {"short sound in silence", Sound(0, 12'000, 30, 44), Turns(29, 45)},
      {"short sound over a floor 40 dB down", Sound(120, 12'000, 30, 44), Turns(29, 45)},
      {"sound at the window's end", Sound(50, 9'000, 60, 72), Turns(59, 72)},
      {"sound at the window's start", Sound(50, 9'000, 0, 5), Turns(0, 6)},
      // Loud everywhere, or nothing 12 dB above the floor: the whole window.
      {"sound that fills the window", Sound(0, 12'000, 0, 72), Turns(0, 72)},
      {"steady noise", Sound(3'000, 0, 0, 0), Turns(0, 72)},
      {"sound 6 dB over its noise", Sound(6'000, 6'000, 30, 44), Turns(0, 72)},
      {"digital silence", Sound(0, 0, 0, 0), Turns(0, 72)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SoundTurns(c.samples), c.expected) << c.what;
  }
}

TEST(SoundMask, ATurnsBitsLieWhereItsSlopeBitsLie) {
  // The newest sample is bit 0 of an image: the last turn is the first 32 bytes.
  std::array<uint8_t, kImageBytes> mask{};
  MakeSoundMask(Sound(0, 12'000, 70, 72), mask);  // turns 69..71
  for (std::size_t byte = 0; byte < mask.size(); ++byte) {
    EXPECT_EQ(mask[byte], byte < 3 * 32 ? 0xFF : 0) << byte;
  }
}

TEST(SoundMask, MaskedCountsAreScaledToTheWindow) {
  const SlotStats stats{.sum = 1'000'000, .maximum = 5'000, .minimum = 3'000};
  EXPECT_EQ(ScaleMaskedStats(stats, kImageBits), stats);  // a full mask: exactly unchanged
  EXPECT_EQ(ScaleMaskedStats(stats, kImageBits / 4),
            (SlotStats{.sum = 4'000'000, .maximum = 20'000, .minimum = 12'000}));
  // Rounded down, never past the window: the largest counts of a 256-bit mask.
  EXPECT_EQ(ScaleMaskedStats({.sum = 256 * 256, .maximum = 256, .minimum = 255}, 256),
            (SlotStats{.sum = 256 * kImageBits, .maximum = kImageBits, .minimum = 18'360}));
  EXPECT_EQ(ScaleMaskedStats(stats, 0), SlotStats{});
}

}  // namespace
}  // namespace sonotrace::host::views
