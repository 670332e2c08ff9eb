/*
 * Binds the program's work area, bit-count table and Slot statistics to the active kernel, which
 * itself rounds `patterns` to an existing size.
 */
#include "engine/kernel.h"

#include "engine/kernels/registry.h"
#include "engine/work_area.h"

namespace sonotrace {

void RunKernel(Program& program, uint8_t patterns) {
  kernels::ActiveKernelVariant().run(patterns, WorkAreaOf(program).Bytes(),
                                     program.conditioning.bit_count_table,
                                     program.comparison.slot_stats);
}

}  // namespace sonotrace
