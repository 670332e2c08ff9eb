// The card's three interrupt handlers, given their code addresses once at start-up.
#pragma once

#include "program/program.h"

namespace sonotrace {

// Registers MonitorCaptureHandler, CompareCaptureHandler and TransferHandler with the PC and
// stores their addresses in Program::handlers, where the capture and transfer starts find
// them. Call once, before the first start.
void RegisterAudioHandlers(Program& program);

}  // namespace sonotrace
