// Machine time: one integer type for every clock of the virtual PC.
#pragma once

#include <cstdint>

namespace sonotrace::platform {

__extension__ using Int128 = __int128;  // exact products of times and rates

// Nanoseconds since the machine started.
using MachineTime = int64_t;

inline constexpr MachineTime kNanosPerSecond = 1'000'000'000;
inline constexpr MachineTime kNanosPerMicrosecond = 1'000;

// The time of tick `index` of a clock running at rate_num / rate_den Hz from `origin`,
// rounded up to the next nanosecond. Periodic devices compute every due time from their
// origin this way, so they never drift.
constexpr MachineTime TimeOfTick(MachineTime origin, int64_t index, int64_t rate_num,
                                 int64_t rate_den = 1) {
  // In 64 bits while the products fit (days of ticks at any rate the devices use), which
  // is several times faster; otherwise the same arithmetic in 128 bits.
  int64_t scaled = 0;
  int64_t rounded = 0;
  if (!__builtin_mul_overflow(index, kNanosPerSecond * rate_den, &scaled) &&
      !__builtin_add_overflow(scaled, rate_num - 1, &rounded)) {
    return origin + rounded / rate_num;
  }
  const Int128 wide = static_cast<Int128>(index) * kNanosPerSecond * rate_den;
  return origin + static_cast<MachineTime>((wide + rate_num - 1) / rate_num);
}

// The number of whole ticks of such a clock that have passed from `origin` to `now`.
constexpr int64_t TicksElapsed(MachineTime origin, MachineTime now, int64_t rate_num,
                               int64_t rate_den = 1) {
  if (now <= origin) return 0;
  int64_t scaled = 0;
  if (!__builtin_mul_overflow(now - origin, rate_num, &scaled)) {
    return scaled / (kNanosPerSecond * rate_den);
  }
  const Int128 wide = static_cast<Int128>(now - origin) * rate_num;
  return static_cast<int64_t>(wide / (static_cast<Int128>(kNanosPerSecond) * rate_den));
}

}  // namespace sonotrace::platform
