// What a new coincidence sets going, in this order: the Slot's counter on the status panel,
// the check file (when check files are on), the log line, the host's observer, and in
// auto-exit mode the exit with the pattern's number. The engine's state machine
// (engine/coincidence.h) calls it through the Program's recorder.
#pragma once

#include <cstdint>

namespace sonotrace {

struct Program;

// Does not return when it ends the program (auto-exit or file error).
void RecordNewCoincidence(Program& program, uint8_t slot, uint8_t likeness);

// Puts RecordNewCoincidence into the Program's recorder.
void InstallCoincidenceRecorder(Program& program);

}  // namespace sonotrace
