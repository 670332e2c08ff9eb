// The comparison step of each step variant: one kernel call for the new block, then the
// Likeness of each scored Slot handed on in ascending Slot order. The step takes the
// recorder as a parameter so that it is tested without the coincidence handling; the
// program's own step (RunComparisonStep(Program&)) hands each Likeness to
// RecordCoincidence.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/kernel.h"
#include "engine/likeness.h"
#include "engine/step_batch.h"
#include "program/comparison_state.h"
#include "program/program.h"

namespace sonotrace {

// The variant for a comparison of `slots` patterns (1..12): one pattern without MMX, the
// 5-pattern kernel for up to five, else the kernel of exactly that size.
StepVariant ChooseStepVariant(bool mmx_present, uint8_t slots);
// The kernel the variant runs: 1 or 5..12.
uint8_t KernelPatternsOf(StepVariant variant);
// The Slots the variant scores, 0..count-1: one without MMX, the CompareSet's size (at most
// five) for the up-to-five step, else the kernel size.
uint8_t ScoredSlotsOf(StepVariant variant, uint8_t compare_count);

// One step with `record(slot, likeness)` called per scored Slot, in ascending order. The
// recorder may end the program (the auto-exit); then the later Slots are not recorded. The
// observer sees every scored Slot's Likeness first.
template <typename Recorder>
void RunComparisonStep(Program& program, Recorder&& record) {
  const StepVariant variant = program.comparison.step_variant;
  RunStepKernel(program, KernelPatternsOf(variant));
  const uint8_t scored = ScoredSlotsOf(variant, program.settings.compare_count);
  std::array<uint8_t, kMaxSlots> likeness{};
  for (uint8_t slot = 0; slot < scored; ++slot) {
    likeness[slot] = ComputeLikeness(program.comparison.slot_stats[slot]);
  }
  // Reported before the recorder runs: a coincidence that ends the program (auto-exit) must
  // not take its own step out of the score log.
  if (program.observer != nullptr) {
    program.observer->ComparisonStep(std::span<const uint8_t>(likeness.data(), scored));
  }
  for (uint8_t slot = 0; slot < scored; ++slot) record(slot, likeness[slot]);
}

// The program's step: each Likeness goes to RecordCoincidence.
void RunComparisonStep(Program& program);

}  // namespace sonotrace
