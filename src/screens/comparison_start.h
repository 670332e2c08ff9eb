// Everything between the decision to compare and the first turn of the comparison loop.
#pragma once

#include "program/program.h"
#include "screens/phase.h"

namespace sonotrace {

// Builds the CompareSet and one PatternImage per Slot, chooses the step variant, prepares
// the check directories, writes the log header, sets up the comparison screen and starts the
// comparison capture: then the loop follows. A pattern that is not acceptable is named on
// the screen and, after a key, the main screen follows with nothing written to disk.
Phase StartComparison(Program& program);

}  // namespace sonotrace
