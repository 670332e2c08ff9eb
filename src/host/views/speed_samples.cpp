/*
 * Turns the samples into doubles for the resampler and back, and lines up the end of the result
 * with the end of the fixed-size array.
 */
#include "host/views/speed_samples.h"

#include <algorithm>
#include <vector>

#include "host/audio/resampler.h"

namespace sonotrace::host::views {

PatternSamples SpeedSamples(const PatternSamples& samples, double speed) {
  if (speed == 1.0) return samples;
  std::vector<double> input(samples.size());
  std::ranges::transform(samples, input.begin(), FromPcm16);
  std::vector<double> output;
  Resampler resampler(kPatternSampleRateHz, kPatternSampleRateHz / speed);
  resampler.Process(input, output);
  resampler.Flush(output);

  PatternSamples played{};  // zeros before a copy shorter than three seconds
  // At speed 0.9 about 20480 samples come out and the first 2048 are dropped; at 1.1 about 16756
  // fill the tail.
  const std::size_t kept = std::min(output.size(), played.size());
  ToPcm16(std::span<const double>(output).last(kept), std::span(played).last(kept));
  return played;
}

}  // namespace sonotrace::host::views
