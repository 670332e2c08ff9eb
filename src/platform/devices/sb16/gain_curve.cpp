/*
 * Computes the factor in floating point, then rounds: -3 thirds give 2^-1, so 8388608.
 */
#include "platform/devices/sb16/gain_curve.h"

#include <algorithm>
#include <cmath>

namespace sonotrace::platform {

int64_t GainQ24(int thirds) {
  if (thirds == 0) return kUnityGainQ24;
  return std::llround(std::exp2(thirds / 3.0) * static_cast<double>(kUnityGainQ24));
}

}  // namespace sonotrace::platform
