// The program's ways out that other subsystems take. Each ends the program through DOS
// (Pc::Terminate) and never returns.
#pragma once

#include <string_view>

namespace sonotrace {

struct Program;

inline constexpr std::string_view kFileErrorText =
    "*** File I/O Error - Disk full or Write-Protected ! ***";
inline constexpr std::string_view kPressAnyKeyText = "Press any key";
inline constexpr std::string_view kUserExitText = "Exit by User with ERRORLEVEL=0";

// Removes the mouse event handler when a mouse is present, empties the keyboard buffer and
// ends with exit code 0. Taken before start-up has saved anything to restore.
[[noreturn]] void EarlyExit(Program& program);
// The user's way out: stops the card, shows the exit message on the text screen (and what
// went wrong with the card, if anything), then FullExit.
[[noreturn]] void UserExit(Program& program);
// Restores the mixer and the card's interrupt vector, then EarlyExit.
[[noreturn]] void FullExit(Program& program);
// Gives the card's interrupt vector back the handler saved at start-up.
void RestoreCardVector(Program& program);
// After any failed file operation: stops the card, restores the timer, shows the file-error
// message on the text screen, waits for a key and leaves through FullExit (exit code 0).
[[noreturn]] void FileErrorExit(Program& program);

}  // namespace sonotrace
