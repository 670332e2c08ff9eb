// Where the program's main flow goes next. A "continue with ..." of a screen is a phase
// change returned to the dispatch loop (startup/program_flow.cpp), never a nested call, so
// the stack does not grow with every comparison.
#pragma once

#include <cstdint>

namespace sonotrace {

enum class Phase : uint8_t {
  kMainScreen,        // the main screen from its first step (mode and font, pointer, draw, monitor)
  kMainScreenRedraw,  // from the pointer step, the mode kept (after a refused start)
  kMainScreenDrawing,  // from the drawing step (after the help and performance screens)
  kMainScreenMonitor,  // from the monitor restart (after recording or playing a pattern)
  kComparisonStart,
  kComparisonLoop,
};

}  // namespace sonotrace
