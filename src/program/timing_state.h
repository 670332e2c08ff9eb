// The precise timer's start mark, the measured performance and the noise generator.
#pragma once

#include <array>
#include <cstdint>

namespace sonotrace {

using PreciseTime = uint32_t;  // system-timer clocks: BIOS tick word high, count low

struct TimingState {
  PreciseTime turn_start_time = 0;         // TurnStartTime
  std::array<uint16_t, 12> performance{};  // PerformanceTable: entry n-1 for n patterns
  uint16_t noise_state = 0x0F0F;           // NoiseState
};

}  // namespace sonotrace
