#include "platform/devices/sb16/gain_curve.h"

#include <algorithm>
#include <cmath>

namespace sonotrace::platform {

int64_t GainQ24(int thirds) {
  if (thirds == 0) return kUnityGainQ24;
  return std::llround(std::exp2(thirds / 3.0) * static_cast<double>(kUnityGainQ24));
}

int16_t ApplyGainQ24(int64_t sum_q24) {
  // Round half up: an arithmetic shift floors, so add half an LSB first.
  const int64_t rounded = (sum_q24 + (kUnityGainQ24 >> 1)) >> kGainFractionBits;
  return static_cast<int16_t>(std::clamp<int64_t>(rounded, INT16_MIN, INT16_MAX));
}

}  // namespace sonotrace::platform
