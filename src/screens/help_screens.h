// The help screen and the performance screen: static pages on the graphics screen, each
// ended by any key or a left click. The menu halts the monitor before either and clears the
// screen and rebuilds the main screen after it.
#pragma once

#include "program/program.h"

namespace sonotrace {

// The help texts in English and in Russian.
void ShowHelpScreen(Program& program);
// Runs the benchmark anew and shows this computer's percentages beside the reference ones.
void ShowPerformanceScreen(Program& program);

}  // namespace sonotrace
