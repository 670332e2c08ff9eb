#include "startup/program_flow.h"

#include "screens/comparison_loop.h"
#include "screens/comparison_start.h"
#include "screens/exits.h"
#include "startup/start_up.h"

namespace sonotrace {

void RunProgram(Program& program) {
  InstallExitRoutines(program);
  Phase phase = StartUp(program);
  for (;;) {
    switch (phase) {
      case Phase::kComparisonStart:
        phase = StartComparison(program);
        break;
      case Phase::kComparisonLoop:
        phase = RunComparisonLoop(program);
        break;
      case Phase::kMainScreen:
      case Phase::kMainScreenRedraw:
      case Phase::kMainScreenDrawing:
      case Phase::kMainScreenMonitor:
        // The main screen and its menu come later; until then every path that continues
        // there leaves the program as the menu's EXIT does.
        UserExit(program);
    }
  }
}

}  // namespace sonotrace
