// What a new coincidence sets going (the panel's counter, the host's observer, the check file,
// the log line, the auto-exit) needs the screen and the library, so it sits above the
// subsystems (screens/coincidence_recorder.h); start-up installs it in the Program, and the
// engine's per-Slot state machine (engine/coincidence.h) reaches it through this pointer.
#pragma once

#include <cstdint>

namespace sonotrace {

struct Program;

// Called once per new coincidence of `slot` with its Likeness; may end the program.
using CoincidenceRecorder = void (*)(Program& program, uint8_t slot, uint8_t likeness);

}  // namespace sonotrace
