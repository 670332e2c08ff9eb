/*
 * Maps a pattern count to a step variant, and the variant back to its kernel's size and the number
 * of Slots to score.
 */
#include "engine/comparison_step.h"

namespace sonotrace {

StepVariant ChooseStepVariant(bool mmx_present, uint8_t slots) {
  if (!mmx_present) return StepVariant::kOnePattern;
  if (slots <= 5) return StepVariant::kUpToFive;
  if (slots >= 12) return StepVariant::kTwelve;
  // Relies on consecutive enumerators from kSix on: 8 slots give kSix + 2, which KernelPatternsOf
  // turns back into 8.
  return static_cast<StepVariant>(static_cast<uint8_t>(StepVariant::kSix) + (slots - 6));
}

uint8_t KernelPatternsOf(StepVariant variant) {
  switch (variant) {
    case StepVariant::kOnePattern:
      return 1;
    case StepVariant::kUpToFive:
      return 5;
    default:
      return static_cast<uint8_t>(
          6 + (static_cast<uint8_t>(variant) - static_cast<uint8_t>(StepVariant::kSix)));
  }
}

// Only kUpToFive depends on compare_count: 3 patterns score 3 Slots though five are counted.
uint8_t ScoredSlotsOf(StepVariant variant, uint8_t compare_count) {
  switch (variant) {
    case StepVariant::kOnePattern:
      return 1;
    case StepVariant::kUpToFive:
      // Never more than the kernel filled, so a stale record is never scored.
      return compare_count > 5 ? 5 : compare_count;
    default:
      return KernelPatternsOf(variant);
  }
}

}  // namespace sonotrace
