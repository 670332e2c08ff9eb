/*
 * Measures a signal stretch by stretch and mixes seeded uniform noise into those quieter than the
 * wanted floor, in place. The generator lives for one call and advances only in floored stretches,
 * so equal input gives equal output.
 */
#include "host/audio/noise_floor.h"

#include <algorithm>
#include <cmath>

namespace sonotrace::host {
namespace {

constexpr double kFullScale = 32768.0;

// A small fixed-seed generator (a 32-bit linear congruential one): uniform values in
// [-1, 1), whose RMS is 1/sqrt(3).
class UniformNoise {
 public:
  double Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 23) - 1.0;
  }

 private:
  uint32_t state_ = 0x5EED5EEDu;
};

}  // namespace

std::size_t AddNoiseFloor(std::span<int16_t> samples, double floor_db) {
  std::size_t floored = 0;
  // The level is relative to full scale, so quiet floors are negative: -60 gives an RMS of 32.768
  // and a peak near 56.8.
  const double floor_rms = kFullScale * std::pow(10.0, floor_db / 20.0);
  const double peak = floor_rms * std::sqrt(3.0);  // uniform noise of that RMS
  UniformNoise noise;
  for (std::size_t start = 0; start < samples.size(); start += kNoiseFloorStretchSamples) {
    const std::span<int16_t> stretch =
        samples.subspan(start, std::min(kNoiseFloorStretchSamples, samples.size() - start));
    double energy = 0.0;
    for (const int16_t sample : stretch) energy += static_cast<double>(sample) * sample;
    // The last stretch may be short but never empty, so the division holds.
    if (std::sqrt(energy / static_cast<double>(stretch.size())) >= floor_rms) continue;
    ++floored;
    for (int16_t& sample : stretch) {
      const double value = std::round(sample + peak * noise.Next());
      sample = static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0));
    }
  }
  return floored;
}

}  // namespace sonotrace::host
