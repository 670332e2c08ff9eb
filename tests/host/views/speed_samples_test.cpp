// A pattern at another speed, held against sox's own speed change of the same samples: the
// copy played 2 % fast is the sox copy (normalised correlation at its best lag of a few
// samples) laid at the end of the three seconds with silence before it, the copy 2 % slow
// fills the three seconds with its last part.
#include "host/views/speed_samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "support/run_command.h"

namespace sonotrace::host::views {
namespace {

// A sweep from 150 to 1500 Hz over the three seconds.
PatternSamples Sweep() {
  PatternSamples samples{};
  double phase = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double hz = 150.0 + 1350.0 * static_cast<double>(i) / samples.size();
    phase += 2 * std::numbers::pi * hz / kPatternSampleRateHz;
    samples[i] = static_cast<int16_t>(std::lround(12'000 * std::sin(phase)));
  }
  return samples;
}

// sox's copy of `samples` played `speed` times as fast, at the same rate.
std::vector<int16_t> SoxSpeed(const PatternSamples& samples, double speed) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "speed";
  std::filesystem::create_directories(folder);
  {
    std::ofstream in(folder / "in.raw", std::ios::binary);
    in.write(reinterpret_cast<const char*>(samples.data()),
             static_cast<std::streamsize>(samples.size() * 2));
  }
  const std::string raw = " -t raw -r 6144 -e signed -b 16 -c 1 -L ";
  std::string output;
  EXPECT_EQ(test_support::RunCommand("sox -R -q" + raw + (folder / "in.raw").string() + raw +
                                         (folder / "out.raw").string() + " speed " +
                                         std::to_string(speed) + " rate -v 6144 2>&1",
                                     output),
            0)
      << output;
  std::ifstream out(folder / "out.raw", std::ios::binary);
  std::vector<int16_t> copy;
  for (char pair[2]; out.read(pair, 2);) {
    copy.push_back(
        static_cast<int16_t>(static_cast<uint8_t>(pair[0]) | static_cast<uint8_t>(pair[1]) << 8));
  }
  return copy;
}

// The two converters' delays differ by a few samples (under 1.5 ms).
constexpr int kLag = 10;

// The largest normalised correlation of `a` from `a_first` and `b` from `b_first` over
// `count` samples, at lags of up to kLag samples either way.
double BestCorrelation(std::span<const int16_t> a, std::size_t a_first, std::span<const int16_t> b,
                       std::size_t b_first, std::size_t count) {
  double best = -1;
  for (int lag = -kLag; lag <= kLag; ++lag) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = kLag; i + kLag < count; ++i) {
      const double x = a[a_first + i];
      const double y = b[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(b_first + i) + lag)];
      ab += x * y;
      aa += x * x;
      bb += y * y;
    }
    best = std::max(best, ab / std::sqrt(aa * bb));
  }
  return best;
}

TEST(SpeedSamples, ACopyAtAnotherSpeedIsSoxsCopyInTheLastThreeSeconds) {
  const PatternSamples sweep = Sweep();
  EXPECT_EQ(SpeedSamples(sweep, 1.0), sweep);

  struct Case {
    double speed;
  };
  for (const Case c : {Case{1.02}, Case{0.98}, Case{1.1}, Case{0.9}}) {
    const PatternSamples played = SpeedSamples(sweep, c.speed);
    const std::vector<int16_t> sox = SoxSpeed(sweep, c.speed);
    const double length = kPatternSamples / c.speed;
    ASSERT_NEAR(static_cast<double>(sox.size()), length, 4) << c.speed;
    if (c.speed > 1) {
      // Silence, then the whole copy.
      const auto silence = static_cast<std::size_t>(kPatternSamples - length);
      for (std::size_t i = 0; i + 4 < silence; ++i) ASSERT_EQ(played[i], 0) << c.speed << " " << i;
      EXPECT_GT(BestCorrelation(played, silence + 4, sox, kLag, sox.size() - 3 * kLag), 0.99)
          << c.speed;
    } else {
      // The copy's last three seconds.
      const std::size_t cut = sox.size() - kPatternSamples;
      EXPECT_GT(BestCorrelation(played, kLag, sox, cut, kPatternSamples - 2 * kLag), 0.99)
          << c.speed;
    }
  }
}

}  // namespace
}  // namespace sonotrace::host::views
