// The times of a run of consecutive sample ticks, each exactly TimeOfTick(origin, first + k,
// rate), with one division for the whole run instead of one per tick: the card asks for the
// time of every sample it mixes.
#pragma once

#include <cstdint>
#include <span>

#include "platform/core/time.h"

namespace sonotrace::platform {

inline void FillTickTimes(MachineTime origin, int64_t first, int64_t rate_hz,
                          std::span<MachineTime> times) {
  if (first < 0 || rate_hz <= 0) {
    for (std::size_t k = 0; k < times.size(); ++k) {
      times[k] = TimeOfTick(origin, first + static_cast<int64_t>(k), rate_hz);
    }
    return;
  }
  // index * 1e9 = q * rate + r with 0 <= r < rate; the tick lies at origin + q, rounded up
  // (one more) when r > 0. Each next index adds 1e9 = step_q * rate + step_r.
  const Int128 scaled = static_cast<Int128>(first) * kNanosPerSecond;
  auto q = static_cast<int64_t>(scaled / rate_hz);
  auto r = static_cast<int64_t>(scaled % rate_hz);
  const int64_t step_q = kNanosPerSecond / rate_hz;
  const int64_t step_r = kNanosPerSecond % rate_hz;
  for (MachineTime& time : times) {
    time = origin + q + (r != 0 ? 1 : 0);
    q += step_q;
    r += step_r;
    if (r >= rate_hz) {
      r -= rate_hz;
      ++q;
    }
  }
}

}  // namespace sonotrace::platform
