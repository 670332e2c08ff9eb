// The carried state of signal conditioning, one for the whole program.
#pragma once

#include <array>
#include <cstdint>

namespace sonotrace {

struct ConditioningState {
  int16_t two_back = 32767;  // smoothing state: the sample two back
  int16_t one_back = 32767;  // and the sample one back
  uint16_t slope = 0;        // slope state: the last smoothed sample that got a slope bit
  std::array<uint8_t, 256> bit_count_table{};  // BitCountTable: zero bits of each byte value
};

}  // namespace sonotrace
