// The consistency measure on constructed inputs: a copy of the pattern gives 100 wherever it
// ends within the alignments, a copy with one sounding part replaced by other noise drops
// to about 0, parts without sound are ignored (the 20 dB rule at its edge), silence gives 0,
// equal alignments give the earliest, and the value's integer rule (floor, clamp, total).
#include "host/views/consistency.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sonotrace::host::views {
namespace {

// Deterministic white noise (a fixed linear congruential sequence), loud enough that every
// smoothed slope is decided by the signal, not by rounding.
std::vector<int16_t> Noise(std::size_t samples, uint32_t seed, int amplitude = 8000) {
  std::vector<int16_t> out(samples);
  uint32_t state = seed;
  for (int16_t& sample : out) {
    state = state * 1'664'525u + 1'013'904'223u;
    sample = static_cast<int16_t>(static_cast<int>(state >> 16) % (2 * amplitude + 1) - amplitude);
  }
  return out;
}

using Input = std::vector<int16_t>;

// An input span whose copy of `pattern` ends `early` samples before the position; before the
// copy the pattern's first sample repeated (the pattern's own lead-in), so the bits agree
// exactly, or `before` when given.
Input WithCopy(const std::vector<int16_t>& pattern, int early, const Input* before = nullptr) {
  Input input(kConsistencyInputSamples, pattern[0]);
  const int copy_start = kConsistencyInputSamples - early - kPatternSamples;
  if (before != nullptr) std::copy(before->begin(), before->begin() + copy_start, input.begin());
  std::copy(pattern.begin(), pattern.end(), input.begin() + copy_start);
  for (int i = copy_start + kPatternSamples; i < kConsistencyInputSamples; ++i) {
    input[static_cast<std::size_t>(i)] = static_cast<int16_t>(i * 37 % 2000 - 1000);
  }
  return input;
}

int ValueOf(const Input& input, const std::vector<int16_t>& pattern_samples) {
  const ConsistencyPattern pattern =
      MakeConsistencyPattern(std::span<const int16_t, kPatternSamples>(pattern_samples));
  int value = -1000;
  ComputeConsistency(std::span<const int16_t, kConsistencyInputSamples>(input),
                     std::span(&pattern, 1), std::span(&value, 1));
  return value;
}

void ReplacePart(std::vector<int16_t>& samples, std::size_t offset, int part, uint32_t seed,
                 int amplitude = 8000) {
  const std::vector<int16_t> other = Noise(kConsistencyPartBits, seed, amplitude);
  std::copy(other.begin(), other.end(),
            samples.begin() + static_cast<std::ptrdiff_t>(offset) + part * kConsistencyPartBits);
}

TEST(Consistency, ACopyGivesOneHundredWhereverItEndsAndAPartOfOtherNoiseAboutZero) {
  const std::vector<int16_t> pattern = Noise(kPatternSamples, 7);
  const Input other_noise = Noise(kConsistencyInputSamples, 99);
  // The copy ends at the position, at the earliest alignment and in between.
  for (const int early : {0, 700, kConsistencyAlignments - 1}) {
    EXPECT_EQ(ValueOf(WithCopy(pattern, early), pattern), 100) << early;
    // Other noise before it only changes the first bit or two.
    EXPECT_GE(ValueOf(WithCopy(pattern, early, &other_noise), pattern), 99) << early;
  }
  // One part of the pattern replaced by other noise in the input, at the ends and inside: a
  // look-alike that shares the rest of the pattern.
  for (const int part : {0, 2, 5}) {
    Input input = WithCopy(pattern, 300);
    ReplacePart(input, kConsistencyInputSamples - 300 - kPatternSamples, part, 1234u + part);
    const int value = ValueOf(input, pattern);
    EXPECT_LE(value, 5) << "part " << part;
    EXPECT_GE(value, -10) << "part " << part;
  }
}

TEST(Consistency, PartsWithoutSoundAreIgnored) {
  // A square wave of +-1000 in five parts; part 3 at `quiet`: +-100 is exactly 20 dB down
  // (energy 1/100, still sounding), +-99 just below.
  const struct {
    int quiet;
    bool sounding;
  } cases[] = {{100, true}, {99, false}, {0, false}};
  for (const auto& c : cases) {
    std::vector<int16_t> samples(kPatternSamples);
    for (int i = 0; i < kPatternSamples; ++i) {
      const int level = i / kConsistencyPartBits == 3 ? c.quiet : 1000;
      samples[static_cast<std::size_t>(i)] = static_cast<int16_t>((i / 7) % 2 ? level : -level);
    }
    const ConsistencyPattern pattern =
        MakeConsistencyPattern(std::span<const int16_t, kPatternSamples>(samples));
    for (int part = 0; part < kConsistencyParts; ++part) {
      EXPECT_EQ(pattern.sounding[static_cast<std::size_t>(part)], part != 3 || c.sounding)
          << "quiet " << c.quiet << " part " << part;
    }
  }
  // A pattern of noise with a silent part: a copy whose part there is loud noise still gives
  // 100 (99: the filter carries the loud part into the first bits after it), while the same
  // input against a pattern that sounds there does not.
  std::vector<int16_t> pattern = Noise(kPatternSamples, 11);
  std::fill_n(pattern.begin() + 4 * kConsistencyPartBits, kConsistencyPartBits, int16_t{0});
  Input input = WithCopy(pattern, 0);
  ReplacePart(input, kConsistencyInputSamples - kPatternSamples, 4, 77);
  EXPECT_GE(ValueOf(input, pattern), 99);
  ReplacePart(pattern, 0, 4, 78);
  EXPECT_LE(ValueOf(input, pattern), 5);
}

TEST(Consistency, SilenceGivesZeroForEveryPattern) {
  const Input silence(kConsistencyInputSamples, 0);
  const std::vector<int16_t> noise = Noise(kPatternSamples, 5);
  std::vector<int16_t> tone(kPatternSamples);
  for (int i = 0; i < kPatternSamples; ++i) {
    tone[static_cast<std::size_t>(i)] = static_cast<int16_t>((i % 12) < 6 ? 3000 : -3000);
  }
  const ConsistencyPattern patterns[] = {
      MakeConsistencyPattern(std::span<const int16_t, kPatternSamples>(noise)),
      MakeConsistencyPattern(std::span<const int16_t, kPatternSamples>(tone))};
  int values[] = {-1, -1};
  ComputeConsistency(std::span<const int16_t, kConsistencyInputSamples>(silence), patterns, values);
  EXPECT_EQ(values[0], 0);
  EXPECT_EQ(values[1], 0);
}

TEST(Consistency, OfEqualAlignmentsTheEarliest) {
  // Noise repeating every 256 samples: every alignment 256 apart matches equally well, so
  // the copy ending `early` samples before the position is found at the earliest of them.
  const std::vector<int16_t> period = Noise(256, 3);
  std::vector<int16_t> samples(kConsistencyInputSamples);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = period[i % 256];
  const std::vector<int16_t> pattern_samples(samples.end() - 1000 - kPatternSamples,
                                             samples.end() - 1000);
  const ConsistencyPattern pattern =
      MakeConsistencyPattern(std::span<const int16_t, kPatternSamples>(pattern_samples));
  std::array<int, kConsistencyParts> excess{};
  const int alignment = AlignConsistency(
      std::span<const int16_t, kConsistencyInputSamples>(samples), pattern, excess);
  // The copy ends at alignment 1791 - 1000 = 791; 791 - 3 * 256 = 23 is the earliest.
  EXPECT_EQ(alignment, 23);
  // Only the first bits differ, where the pattern's filter starts on its lead-in.
  for (const int e : excess) EXPECT_GE(e, kConsistencyPartBits - 8);
}

TEST(Consistency, TheMeterKeepingCountsByPositionGivesWhatEachPositionAloneGives) {
  // A long input of noise with copies of both patterns, one of them with a part replaced,
  // measured at steps of a turn, a repeated position, a jump back, a jump of more than the
  // alignments and an odd step.
  const std::vector<int16_t> first = Noise(kPatternSamples, 21);
  std::vector<int16_t> second = Noise(kPatternSamples, 22);
  std::vector<int16_t> signal = Noise(90'000, 23, 3000);
  std::copy(first.begin(), first.end(), signal.begin() + 25'000);
  std::copy(second.begin(), second.end(), signal.begin() + 50'000);
  ReplacePart(signal, 50'000, 1, 24);
  const std::vector<ConsistencyPattern> patterns = {
      MakeConsistencyPattern(std::span<const int16_t, kPatternSamples>(first)),
      MakeConsistencyPattern(std::span<const int16_t, kPatternSamples>(second))};
  ConsistencyMeter meter(patterns);
  std::vector<int64_t> positions;
  for (int64_t p = 42'000; p <= 72'000; p += 256) positions.push_back(p);
  positions.insert(positions.end(), {72'000, 60'000, 60'100, 80'000, 80'001, 81'792});
  // The turns whose alignments hold the copy's end and the look-alike's.
  constexpr int64_t kCopyTurn = 42'000 + 6 * 256;
  constexpr int64_t kLookAlikeTurn = 42'000 + 104 * 256;
  for (const int64_t position : positions) {
    const std::span<const int16_t, kConsistencyInputSamples> input(
        signal.data() + position - (kConsistencyInputSamples - 1), kConsistencyInputSamples);
    int expected[2] = {};
    int got[2] = {};
    ComputeConsistency(input, patterns, expected);
    meter.Measure(position, input, got);
    ASSERT_EQ(got[0], expected[0]) << position;
    ASSERT_EQ(got[1], expected[1]) << position;
    if (position == kCopyTurn) {
      EXPECT_GE(got[0], 99);
    }
    if (position == kLookAlikeTurn) {
      EXPECT_LE(got[1], 10);
    }
  }
}

TEST(Consistency, TheFastCountOfDifferingBitsIsThePlainOne) {
  // All zeros against all ones, single bits at the word edges, and fixed-seed random words.
  std::vector<std::array<uint64_t, kConsistencyWords>> windows(6);
  windows[1].fill(~uint64_t{0});
  windows[2][0] = 1;
  windows[2][kConsistencyWords - 1] = uint64_t{1} << 63;
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (std::size_t w = 3; w < windows.size(); ++w) {
    for (uint64_t& word : windows[w]) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      word = state;
    }
  }
  for (const auto& a : windows) {
    for (const auto& b : windows) {
      EXPECT_EQ(DifferingBits(a.data(), b.data()), DifferingBitsPlain(a.data(), b.data()));
    }
  }
  EXPECT_EQ(DifferingBits(windows[0].data(), windows[1].data()), kPatternSamples);
  EXPECT_EQ(DifferingBits(windows[0].data(), windows[2].data()), 2);
}

TEST(Consistency, TheValueIsTheWeakestSoundingPartOverTheirMean) {
  const bool all[kConsistencyParts] = {true, true, true, true, true, true};
  const bool five[kConsistencyParts] = {true, true, false, true, true, true};
  const struct {
    std::array<int, kConsistencyParts> excess;
    const bool* sounding;
    int value;
  } cases[] = {
      {{3072, 3072, 3072, 3072, 3072, 3072}, all, 100},
      {{3000, 3072, 3072, 3072, 3072, 3072}, all, 98},     // 600 * 3000 / 18360 = 98.04
      {{-10, 20, 20, 20, 20, 20}, all, -67},               // floor of -66.7, not truncation
      {{-3000, 1000, 1000, 1000, 1000, 1000}, all, -100},  // clamped
      {{0, 500, 500, 500, 500, 500}, all, 0},
      {{100, -100, 0, 0, 0, 0}, all, 0},              // total 0: no match to judge
      {{-50, -10, 10, 20, 20, 0}, all, 0},            // total below 0
      {{400, 400, -3000, 400, 400, 400}, five, 100},  // the silent part's excess ignored
      {{300, 400, -3000, 400, 400, 500}, five, 75},   // 500 * 300 / 2000
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConsistencyFromExcess(c.excess, std::span<const bool, kConsistencyParts>(
                                                  c.sounding, kConsistencyParts)),
              c.value)
        << c.excess[0] << "," << c.excess[1] << "," << c.excess[2];
  }
}

}  // namespace
}  // namespace sonotrace::host::views
