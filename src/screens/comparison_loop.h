// The comparison loop: one turn per captured block until Esc, a quit request, or the end
// of the input.
#pragma once

#include "program/program.h"
#include "screens/phase.h"

namespace sonotrace {

Phase RunComparisonLoop(Program& program);

}  // namespace sonotrace
