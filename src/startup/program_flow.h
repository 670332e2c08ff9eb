// The program's main flow as a dispatch loop of phases. A "continue with ..." of the program
// is a phase change here, never a nested call, so the stack does not grow with every
// comparison.
#pragma once

#include <cstdint>

#include "startup/program.h"

namespace sonotrace {

enum class Phase : uint8_t {
  kMainScreen,        // the main screen from its first step (set mode, font, draw, monitor)
  kMainScreenRedraw,  // the main screen from its drawing step, the mode kept
  kComparisonStart,
  kComparisonLoop,
};

// The program from its entry to its end; returns only by program termination.
[[noreturn]] void RunProgram(Program& program);

}  // namespace sonotrace
