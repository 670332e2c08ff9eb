// SIGINT, SIGTERM and SIGHUP as quit requests. The handler only sets a flag; the host runner takes
// it between machine steps and calls RequestQuit, so the program leaves the way its user's
// own way out does and nothing written is lost. A second signal, once a quit has been
// requested, ends the process at once with the signal's default action: a program stuck in
// a wait without a time-out can always be stopped.
#pragma once

namespace sonotrace::host {

// Installs the handlers and forgets earlier signals.
void InstallSignalHandlers();

// Whether a signal arrived since the last call; clears it.
bool TakeSignalQuit();

}  // namespace sonotrace::host
