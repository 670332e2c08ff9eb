// The kernel call of a comparison step, taken from a batch computed ahead where it can be.
//
// For a read input the card can tell the samples of the coming blocks (Pc::CaptureLookahead).
// At a step with no batch in hand, the coming blocks are conditioned as the capture handler
// would condition them (SmoothBlock and MakeSlopeBits on a copy of the carried state), their
// slope bits laid before the present SignWindow, and the SlotStats of all those steps
// computed at once by BatchCorrelation. A later step takes its SlotStats from the batch only
// if its SignWindow, its images, its kernel size (and for the one-pattern kernel the
// BitCountTable) are byte for byte those the batch assumed; the SlotStats depend on nothing
// else, so they are then the kernel's. Any difference (a volume or source change, a block
// the card delivered otherwise, the end of the input, a new comparison) runs the kernel as
// before and drops the batch. Live inputs never have one.
#pragma once

#include <cstdint>

#include "program/program.h"

namespace sonotrace {

// The kernel of `patterns` (1, 5..12) for the step whose block has just been captured:
// RunKernel's SlotStats and work area, from a batch where one serves.
void RunStepKernel(Program& program, uint8_t patterns);

// How the steps of this Program were served so far (for tests and the measurement scripts).
struct StepBatchCounts {
  uint64_t batches = 0;     // batches computed
  uint64_t from_batch = 0;  // steps whose SlotStats came from a batch
  uint64_t by_kernel = 0;   // steps that ran the kernel
  uint64_t mismatches = 0;  // batches dropped at a step that differed from what they assumed
};
StepBatchCounts StepBatchCountsOf(const Program& program);

}  // namespace sonotrace
