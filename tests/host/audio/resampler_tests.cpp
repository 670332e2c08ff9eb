/*
 * Checks the sample-rate converter and the double to 16-bit PCM conversion by reaching the same
 * answer in two ways. One signal goes through a fresh Resampler whole and again in pieces, and the
 * outputs must be equal with no tolerance. The block form of ToPcm16 is held against the
 * one-sample form over edge values, ties and random bit patterns, at shifted starts and lengths
 * and in several rounding modes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "host/audio/resampler.h"

namespace sonotrace::host {
namespace {

std::vector<double> Chirp(std::size_t count) {
  // A sweep from low to high: every part of the filter's band is exercised.
  std::vector<double> x(count);
  for (std::size_t n = 0; n < count; ++n) {
    // The phase grows with n squared, so the frequency is 1e-5 * n cycles per sample. From 44100
    // to 6144 Hz the output's Nyquist limit is 3072 / 44100, about 0.07, passed near n = 6966; by
    // n = 30'000 the sweep is at 0.3.
    x[n] = 0.7 * std::sin(std::numbers::pi * 1e-5 * static_cast<double>(n * n));
  }
  return x;
}

std::vector<double> ResampleInChunks(const std::vector<double>& input, std::size_t chunk,
                                     double from, double to) {
  Resampler resampler(from, to);
  std::vector<double> out;
  for (std::size_t at = 0; at < input.size(); at += chunk) {
    // The last piece may be short: 1000 samples in chunks of 77 end with one of 76. A chunk of 0
    // would never advance the loop.
    const std::size_t n = std::min(chunk, input.size() - at);
    resampler.Process(std::span<const double>(input.data() + at, n), out);
  }
  // Brings out the end of the signal that Process still holds back; it has to follow the last
  // piece.
  resampler.Flush(out);
  return out;
}

TEST(Resampler, OutputDoesNotDependOnHowTheInputIsCut) {
  const std::vector<double> input = Chirp(30'000);
  const std::vector<double> whole = ResampleInChunks(input, input.size(), 44100, 6144);
  // 30'000 * 6144 / 44100 is about 4179.6, so 4178 to 4181 samples pass.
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
  // The steps of 251 from -32768 end at 32743, so the top value needs its own check.
  EXPECT_EQ(ToPcm16(FromPcm16(32767)), 32767);
  EXPECT_EQ(ToPcm16(1.5), 32767);
  EXPECT_EQ(ToPcm16(-1.5), -32768);
  EXPECT_EQ(ToPcm16(std::nan("")), 0);
  EXPECT_EQ(ToPcm16(2.5 / 32768), 2) << "ties to even, like the FPU";
}

// Doubles where a conversion goes wrong first: ties at every parity, the bounds and just
// beyond, signed zeros, tiny values, infinities and NaNs of both signs and payloads.
std::vector<double> ConversionEdges() {
  std::vector<double> v;
  const double inf = std::numeric_limits<double>::infinity();
  for (double x : {0.0, -0.0, 1.0, -1.0, 1.5, -1.5, 2.0, -2.0, 1e300, -1e300, inf, -inf,
                   std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::min(),
                   std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()}) {
    v.push_back(x);
  }
  v.push_back(std::numeric_limits<double>::quiet_NaN());
  v.push_back(-std::numeric_limits<double>::quiet_NaN());
  v.push_back(std::bit_cast<double>(uint64_t{0x7FF0000000000001}));  // signalling payload
  for (double k :
       {-32769.0, -32768.0, -32767.0, -2.0, -1.0, 0.0, 1.0, 2.0, 32766.0, 32767.0, 32768.0}) {
    for (double offset : {0.5, 0.25, 0.75, 0.4999999999, 0.5000000001}) {
      v.push_back((k + offset) / 32768);
      // Dividing by 32768 changes only the exponent, so k + 0.5 stays an exact tie: 1.5 and 2.5
      // both round to 2 in the default mode, and 32767.5 has to saturate.
      v.push_back((-k - offset) / 32768);
    }
    v.push_back(k / 32768);
    v.push_back(std::nextafter(k / 32768, inf));
    v.push_back(std::nextafter(k / 32768, -inf));
  }
  return v;
}

std::vector<int16_t> ConvertOneByOne(const std::vector<double>& values) {
  std::vector<int16_t> out;
  for (double x : values) out.push_back(ToPcm16(x));
  return out;
}

TEST(Resampler, BlockConversionGivesWhatTheSampleConversionGives) {
  std::vector<double> values = ConversionEdges();
  // The fixed seed lets a failure be repeated with the same standard library.
  std::mt19937_64 random(20261224);
  std::uniform_real_distribution<double> in_range(-1.1, 1.1);
  std::uniform_int_distribution<int> tie(-32800, 32800);
  for (int i = 0; i < 40'000; ++i) {
    values.push_back(in_range(random));
    values.push_back((tie(random) + 0.5) / 32768);
    values.push_back(std::bit_cast<double>(random()));  // any double at all
  }
  // Mixes edge values among ordinary ones, so that they meet different neighbours and positions
  // within a block.
  std::shuffle(values.begin(), values.end(), random);
  const std::vector<int16_t> expected = ConvertOneByOne(values);
  // Every start and length modulo the vector width, so the scalar tail is checked too.
  for (std::size_t start : {0u, 1u, 2u, 3u}) {
    for (std::size_t cut : {0u, 1u, 2u, 3u}) {
      const std::span<const double> part(values.data() + start, values.size() - start - cut);
      // The filler makes a sample that the block conversion never wrote show up as a mismatch.
      std::vector<int16_t> got(part.size(), 12345);
      ToPcm16(part, got);
      for (std::size_t i = 0; i < part.size(); ++i) {
        ASSERT_EQ(got[i], expected[start + i])
            << "value " << part[i] << " start " << start << " cut " << cut;
      }
    }
  }
  // Both round in the current mode: the same in every one.
  const int saved = std::fegetround();
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    // Converted afresh in each mode, since expected holds the results of the mode the test started
    // in.
    const std::vector<int16_t> one_by_one = ConvertOneByOne(values);
    std::vector<int16_t> got(values.size());
    ToPcm16(values, got);
    // Restored before the comparison, so that neither failure output nor later tests run in a
    // changed mode.
    std::fesetround(saved);
    EXPECT_EQ(got, one_by_one) << "rounding mode " << mode;
  }
}

}  // namespace
}  // namespace sonotrace::host
