// The program's ways out.
#pragma once

#include "startup/program.h"

namespace sonotrace {

// The way out before anything has been changed that needs restoring: removes the mouse
// event handler when there is a mouse, empties the BIOS keyboard buffer and ends the
// program with exit code 0.
[[noreturn]] void EarlyExit(Program& program);

}  // namespace sonotrace
