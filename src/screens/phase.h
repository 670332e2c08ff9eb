// Where the program's main flow goes next. A "continue with ..." of a screen is a phase
// change returned to the dispatch loop (startup/program_flow.cpp), never a nested call, so
// the stack does not grow with every comparison.
#pragma once

#include <cstdint>

namespace sonotrace {

enum class Phase : uint8_t {
  kMainScreen,        // the main screen from its first step (set mode, font, draw, monitor)
  kMainScreenRedraw,  // the main screen from its drawing step, the mode kept
  kComparisonStart,
  kComparisonLoop,
};

}  // namespace sonotrace
