// The program's main flow: start-up, then a dispatch loop over the phases the screens return.
#pragma once

#include "program/program.h"
#include "screens/phase.h"

namespace sonotrace {

// The program from its entry to its end; returns only by program termination.
[[noreturn]] void RunProgram(Program& program);

}  // namespace sonotrace
