// The comparison loop: one turn per captured block until Esc, a quit request, or the end
// of the input.
#pragma once

#include "startup/program.h"
#include "startup/program_flow.h"

namespace sonotrace {

Phase RunComparisonLoop(Program& program);

}  // namespace sonotrace
