// The ways out that every layer may take. The routines stop the card, put the timer back and
// show the exit screen, so they sit above the subsystems (screens/exits.h); start-up installs
// them in the Program, and the subsystems reach them through this table without depending
// on the layers above. Each ends the program through DOS (Pc::Terminate) and never returns.
#pragma once

#include <cstdint>
#include <string_view>

namespace sonotrace {

struct Program;
enum class StopKind : uint8_t;

inline constexpr std::string_view kFileErrorText =
    "*** File I/O Error - Disk full or Write-Protected ! ***";
inline constexpr std::string_view kPressAnyKeyText = "Press any key";
inline constexpr std::string_view kUserExitText = "Exit by User with ERRORLEVEL=0";

struct ExitRoutines {
  void (*file_error)(Program& program) = nullptr;
  void (*auto_exit)(Program& program, uint8_t pattern) = nullptr;
};

// After any failed file operation: stops the card, restores the timer, shows the file-error
// message on the text screen, waits for a key and ends with exit code 0. Without installed
// routines (a subsystem run on its own) it ends with exit code 0 at once.
[[noreturn]] void FileErrorExit(Program& program);
// The auto-exit after a coincidence of `pattern`: ends with exit code `pattern`. Without
// installed routines it ends with that code at once.
[[noreturn]] void AutoExit(Program& program, uint8_t pattern);
// Tells the host's observer, if any, of a stop the program is about to show, so that the
// host can say it on its own error stream and in its reports.
void NoteStop(Program& program, StopKind kind, std::string_view message);

}  // namespace sonotrace
