// RunKernel: one call of the correlation kernel for `patterns` (1, or 5..12) over the work
// area in conventional memory, with the program's BitCountTable, into the SlotStats of the
// ComparisonState. The implementation is the one the kernel registry chose for this run.
#pragma once

#include <cstdint>

#include "program/program.h"

namespace sonotrace {

void RunKernel(Program& program, uint8_t patterns);

}  // namespace sonotrace
