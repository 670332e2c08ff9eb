// The program's entry up to its first screen.
#pragma once

#include "program/program.h"
#include "screens/phase.h"

namespace sonotrace {

// Title, command line, hardware report, saves, catalogue; then the immediate comparison
// (option /i) or the voice test and the benchmark. Returns the phase that follows; ends the
// program itself on every early way out.
Phase StartUp(Program& program);

}  // namespace sonotrace
