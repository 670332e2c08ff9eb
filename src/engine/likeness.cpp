#include "engine/likeness.h"

namespace sonotrace {

uint8_t ComputeLikeness(const SlotStats& stats) {
  // The 254 counts that are neither the maximum nor the minimum.
  const uint32_t middle = stats.sum - stats.maximum - stats.minimum;
  if (middle == 0) {
    // Only possible with an image of all-equal bits, which is never accepted; without
    // this a foreign image place would crash the program with a division by zero.
    return 0;
  }
  // Per cent of middle / 256, a little below the mean of the middle counts; 32-bit products
  // (at most 18432 * 25600 = 471859200) and quotients.
  const uint32_t x = static_cast<uint32_t>(stats.minimum) * 25'600u / middle;  // at most 100
  const uint32_t y = static_cast<uint32_t>(stats.maximum) * 25'600u / middle;  // at least 100
  if (x > 100 || y < 100) return 0;  // counts that no kernel gives: no peak to score
  // The full product of the two 32-bit factors, then the limit.
  const uint64_t score = static_cast<uint64_t>(y - 100) * (100 - x) / 4;
  return score > kMaxLikeness ? kMaxLikeness : static_cast<uint8_t>(score);
}

}  // namespace sonotrace
