// The import's noise floor: only stretches quieter than the floor get it, at the floor's
// level, and the same samples always get the same noise.
#include "host/audio/noise_floor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace sonotrace::host {
namespace {

double Rms(const std::vector<int16_t>& samples, std::size_t first, std::size_t count) {
  double energy = 0.0;
  for (std::size_t i = first; i < first + count; ++i) energy += double(samples[i]) * samples[i];
  return std::sqrt(energy / static_cast<double>(count));
}

// A tone with digital silence after it, as a faded note leaves: stretch 0..9 the tone at
// -20 dB, 10..19 exact zeros, 20 a tone just louder than a -50 dB floor.
std::vector<int16_t> NoteThenSilence() {
  constexpr std::size_t n = kNoiseFloorStretchSamples;
  std::vector<int16_t> samples(21 * n, 0);
  for (std::size_t i = 0; i < 10 * n; ++i) {
    samples[i] = static_cast<int16_t>(std::lround(3277.0 * std::sin(0.3 * double(i))));
  }
  // RMS 110 (a peak of 155), above -50 dB's 103.6.
  for (std::size_t i = 20 * n; i < 21 * n; ++i) samples[i] = (i % 2 == 0) ? 110 : -110;
  return samples;
}

TEST(NoiseFloor, OnlyTheQuieterStretchesGetNoiseAtTheFloorsLevel) {
  constexpr std::size_t n = kNoiseFloorStretchSamples;
  const std::vector<int16_t> before = NoteThenSilence();
  std::vector<int16_t> after = before;
  EXPECT_EQ(AddNoiseFloor(after, -50.0), 10u);
  for (std::size_t i = 0; i < 10 * n; ++i) ASSERT_EQ(after[i], before[i]) << i;
  for (std::size_t i = 20 * n; i < 21 * n; ++i) ASSERT_EQ(after[i], before[i]) << i;
  const double floor_rms = 32768.0 * std::pow(10.0, -50.0 / 20.0);  // 103.6
  for (std::size_t stretch = 10; stretch < 20; ++stretch) {
    SCOPED_TRACE(stretch);
    const double rms = Rms(after, stretch * n, n);
    EXPECT_GT(rms, 0.7 * floor_rms);
    EXPECT_LT(rms, 1.3 * floor_rms);
  }
  // The same samples, the same noise.
  std::vector<int16_t> again = before;
  AddNoiseFloor(again, -50.0);
  EXPECT_EQ(again, after);
}

TEST(NoiseFloor, AShortLastStretchAndAnAllQuietInputAreFloored) {
  std::vector<int16_t> samples(kNoiseFloorStretchSamples * 3 + 5, 0);
  EXPECT_EQ(AddNoiseFloor(samples, -40.0), 4u);
  EXPECT_GT(Rms(samples, kNoiseFloorStretchSamples * 3, 5), 0.0);
  std::vector<int16_t> empty;
  EXPECT_EQ(AddNoiseFloor(empty, -40.0), 0u);
}

}  // namespace
}  // namespace sonotrace::host
