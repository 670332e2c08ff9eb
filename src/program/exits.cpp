/*
 * Ends the program through the installed routines, or by a plain Terminate with the matching exit
 * code when none is set, and passes stop notices to the observer.
 */
#include "program/exits.h"

#include <cstdlib>

#include "program/program.h"
#include "program/program_observer.h"

namespace sonotrace {

void FileErrorExit(Program& program) {
  if (program.exits.file_error != nullptr) program.exits.file_error(program);
  // Also reached if an installed routine comes back, which keeps the noreturn promise.
  program.pc.Terminate(program.comparison.ending_pattern);
  std::abort();  // Terminate does not return; the compiler cannot see through the call
}

void NoteStop(Program& program, StopKind kind, std::string_view message) {
  if (program.observer != nullptr) program.observer->Stopped(kind, message);
}

void AutoExit(Program& program, uint8_t pattern) {
  if (program.exits.auto_exit != nullptr) program.exits.auto_exit(program, pattern);
  program.pc.Terminate(pattern);
  std::abort();
}

}  // namespace sonotrace
