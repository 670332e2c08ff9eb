// Coincidences: a Slot's Likeness reaching the threshold after being below it. Each one is
// counted on the screen, may save a check file, is appended to the log, and in auto-exit
// mode ends the program with the pattern's number as exit code. The engine keeps the state
// of each Slot; what a new coincidence sets going is the Program's recorder
// (screens/coincidence_recorder.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace sonotrace {

struct Program;

inline constexpr std::string_view kCoincidenceText = "Coincidence with the Pattern-";
inline constexpr std::string_view kAutoExitText = "Auto-Exit with ERRORLEVEL=";

// Called by the comparison step once per Slot and turn, in Slot order, with the Slot's new
// Likeness (0..54). Per Slot a two-state machine: Below until a Likeness at or above the
// threshold makes a coincidence, then Above until a Likeness below the threshold. A new
// coincidence goes to the installed recorder, which does not return when it ends the program
// (auto-exit or file error); the check file and the log line are complete on disk before an
// auto-exit.
void RecordCoincidence(Program& program, uint8_t slot, uint8_t likeness);

}  // namespace sonotrace
