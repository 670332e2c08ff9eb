/*
 * Runs a synthetic sweep through the resampler and checks the output for chunk independence,
 * length and untouched passage at equal rates, then checks the 16-bit conversions at their limits.
 * The sweep and the chunked run are shared helpers, so two results differ only through the cut or
 * the rates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "host/resampler.h"

namespace sonotrace::host {
namespace {

std::vector<double> Chirp(std::size_t count) {
  // A sweep from low to high: every part of the filter's band is exercised.
  std::vector<double> x(count);
  for (std::size_t n = 0; n < count; ++n) {
    // The frequency at sample n is n * 1e-5 cycles per sample: at 44100 Hz it passes the 3072 Hz
    // Nyquist limit of a 6144 Hz output near n = 6966.
    x[n] = 0.7 * std::sin(std::numbers::pi * 1e-5 * static_cast<double>(n * n));
  }
  return x;
}

std::vector<double> ResampleInChunks(const std::vector<double>& input, std::size_t chunk,
                                     double from, double to) {
  Resampler resampler(from, to);
  std::vector<double> out;
  for (std::size_t at = 0; at < input.size(); at += chunk) {
    const std::size_t n = std::min(chunk, input.size() - at);
    resampler.Process(std::span<const double>(input.data() + at, n), out);
  }
  // Flush adds the tail the filter still holds; it must follow the last chunk.
  resampler.Flush(out);
  return out;
}

TEST(Resampler, OutputDoesNotDependOnHowTheInputIsCut) {
  const std::vector<double> input = Chirp(30'000);
  const std::vector<double> whole = ResampleInChunks(input, input.size(), 44100, 6144);
  EXPECT_NEAR(static_cast<double>(whole.size()), 30'000 * 6144.0 / 44100, 2);
  for (std::size_t chunk : {1u, 7u, 256u}) {
    EXPECT_EQ(ResampleInChunks(input, chunk, 44100, 6144), whole) << "chunk " << chunk;
  }
}

TEST(Resampler, EqualRatesPassSamplesThroughUntouched) {
  const std::vector<double> input = Chirp(1000);
  EXPECT_EQ(ResampleInChunks(input, 77, 6144, 6144), input);
}

TEST(Resampler, Pcm16RoundTripIsExactAndConversionSaturates) {
  for (int s = -32768; s <= 32767; s += 251) {
    EXPECT_EQ(ToPcm16(FromPcm16(static_cast<int16_t>(s))), s);
  }
  // The loop's steps of 251 end at 32743, so the top value needs its own check.
  EXPECT_EQ(ToPcm16(FromPcm16(32767)), 32767);
  EXPECT_EQ(ToPcm16(1.5), 32767);
  EXPECT_EQ(ToPcm16(-1.5), -32768);
  EXPECT_EQ(ToPcm16(std::nan("")), 0);
  EXPECT_EQ(ToPcm16(2.5 / 32768), 2) << "ties to even, like the FPU";
}

}  // namespace
}  // namespace sonotrace::host
