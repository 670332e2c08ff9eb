/*
 * Runs start-up once, then lets the phase each screen call returns choose the next call. The loop
 * has no exit of its own, so the program ends inside one of these calls. The four main-screen
 * phases share BuildMainScreen, which receives the phase to distinguish them.
 */
#include "startup/program_flow.h"

#include "screens/coincidence_recorder.h"
#include "screens/comparison_loop.h"
#include "screens/comparison_start.h"
#include "screens/exits.h"
#include "screens/main_menu.h"
#include "startup/start_up.h"

namespace sonotrace {

void RunProgram(Program& program) {
  InstallExitRoutines(program);
  InstallCoincidenceRecorder(program);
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
        phase = BuildMainScreen(program, phase);
        break;
    }
  }
}

}  // namespace sonotrace
