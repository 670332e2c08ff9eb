// FillTickTimes against TimeOfTick tick by tick: every rate the card takes and a few odd
// ones, origins, runs starting at 0, in the middle, and where the products need 128 bits.
#include <gtest/gtest.h>

#include <vector>

#include "platform/devices/sb16/tick_times.h"

namespace sonotrace::platform {
namespace {

TEST(FillTickTimes, EqualsTimeOfTickForEveryTickOfTheRun) {
  for (const int64_t rate : {1LL, 3LL, 4000LL, 5000LL, 6144LL, 11025LL, 22050LL, 44100LL, 45000LL,
                             999'999'937LL, 1'000'000'000LL}) {
    for (const MachineTime origin : {MachineTime{0}, MachineTime{123'456'789}}) {
      // 4e12 ticks: index * 1e9 needs 128 bits (TimeOfTick's wide path); only at rates
      // where the time itself still fits.
      for (const int64_t first : {0LL, 1LL, 6143LL, 1'000'003LL, 4'000'000'000'000LL}) {
        if (first > 1'000'000'000'000LL && rate < 4000) continue;
        std::vector<MachineTime> times(700);
        FillTickTimes(origin, first, rate, times);
        for (std::size_t k = 0; k < times.size(); ++k) {
          ASSERT_EQ(times[k], TimeOfTick(origin, first + static_cast<int64_t>(k), rate))
              << "rate " << rate << " origin " << origin << " first " << first << " k " << k;
        }
      }
    }
  }
}

TEST(FillTickTimes, NegativeFirstTickFallsBackToTimeOfTick) {
  std::vector<MachineTime> times(5);
  FillTickTimes(1'000'000, -2, 6144, times);
  for (std::size_t k = 0; k < times.size(); ++k) {
    EXPECT_EQ(times[k], TimeOfTick(1'000'000, -2 + static_cast<int64_t>(k), 6144));
  }
}

}  // namespace
}  // namespace sonotrace::platform
