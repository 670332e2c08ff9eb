// The program's ways out, each ending the program through DOS (Pc::Terminate). The file-error
// exit and the auto-exit are also reachable from the layers below through the Program's
// ExitRoutines (program/exits.h), which InstallExitRoutines fills.
#pragma once

#include <cstdint>

#include "program/exits.h"

namespace sonotrace {

struct Program;

// Puts the file-error exit and the auto-exit of this file into the Program's ExitRoutines.
void InstallExitRoutines(Program& program);

// Removes the mouse event handler when a mouse is present, empties the keyboard buffer and
// ends with exit code 0. Taken before start-up has saved anything to restore.
[[noreturn]] void EarlyExit(Program& program, uint8_t exit_code = 0);
// The user's way out: stops the card, shows the exit message on the text screen (and what
// went wrong with the card, if anything), then FullExit.
[[noreturn]] void UserExit(Program& program);
// Restores the mixer and the card's interrupt vector, then EarlyExit.
[[noreturn]] void FullExit(Program& program, uint8_t exit_code = 0);
// Gives the card's interrupt vector back the handler saved at start-up.
void RestoreCardVector(Program& program);
// The routines behind FileErrorExit and AutoExit (program/exits.h).
[[noreturn]] void FileErrorExitRoutine(Program& program);
// Puts the timer back, stops the card, shows the two lines on the text screen, removes the
// mouse handler, restores the card's vector (not the mixer), empties the keyboard buffer and
// ends with exit code `pattern`.
[[noreturn]] void AutoExitRoutine(Program& program, uint8_t pattern);

}  // namespace sonotrace
