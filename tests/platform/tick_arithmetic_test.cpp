// The tick arithmetic takes a 64-bit path while the products fit; it must give exactly what
// the 128-bit arithmetic gives, on both sides of the switch.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/core/time.h"

namespace sonotrace::platform {
namespace {

MachineTime WideTimeOfTick(MachineTime origin, int64_t index, int64_t num, int64_t den) {
  const Int128 scaled = static_cast<Int128>(index) * kNanosPerSecond * den;
  return origin + static_cast<MachineTime>((scaled + num - 1) / num);
}

int64_t WideTicksElapsed(MachineTime origin, MachineTime now, int64_t num, int64_t den) {
  if (now <= origin) return 0;
  const Int128 scaled = static_cast<Int128>(now - origin) * num;
  return static_cast<int64_t>(scaled / (static_cast<Int128>(kNanosPerSecond) * den));
}

TEST(TickArithmetic, SixtyFourBitPathEqualsTheWideOne) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // Rates the devices use (card, timer, retrace as 70/1) and indexes and times around the
  // point where the 64-bit products overflow.
  for (const auto& [num, den] : {std::pair<int64_t, int64_t>{6144, 1},
                                 {1'193'182, 1},
                                 {70, 1},
                                 {44'100, 1},
                                 {1'193'182, 3}}) {
    const int64_t index_limit = kMax / (kNanosPerSecond * den);
    for (const int64_t index :
         {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{255}, int64_t{6144} * 86'400,
          index_limit - 1, index_limit, index_limit + 1, -index_limit - 1}) {
      EXPECT_EQ(TimeOfTick(17, index, num, den), WideTimeOfTick(17, index, num, den))
          << "index " << index << " rate " << num << "/" << den;
    }
    const MachineTime elapsed_limit = kMax / num;
    for (const MachineTime elapsed :
         {MachineTime{1}, kNanosPerSecond, kNanosPerSecond * 86'400, elapsed_limit - 1,
          elapsed_limit, elapsed_limit + 1, kMax - 200}) {
      EXPECT_EQ(TicksElapsed(100, 100 + elapsed, num, den),
                WideTicksElapsed(100, 100 + elapsed, num, den))
          << "elapsed " << elapsed << " rate " << num << "/" << den;
    }
  }
}

}  // namespace
}  // namespace sonotrace::platform
