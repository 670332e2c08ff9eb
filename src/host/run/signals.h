// SIGINT, SIGTERM and SIGHUP as quit requests. The handler only sets a flag; the host runner takes
// it between machine steps and calls RequestQuit, so the program leaves the way its user's
// own way out does and nothing written is lost. A second signal, once a quit has been
// requested, ends the process at once with the signal's default action: a program stuck in
// a wait without a time-out can always be stopped.
//
// SIGPIPE is ignored: an output whose reader has gone (a FIFO, a pipe on standard output) is
// a failed write of that output, handled as any other failed write, never the end of the
// process with nothing said and no end record.
#pragma once

namespace sonotrace::host {

// Installs the handlers and forgets earlier signals.
void InstallSignalHandlers();

// Installs the handlers unless they are in place, keeping a signal that came meanwhile: main
// installs them before anything is opened or written, and the run takes a signal that came
// while it was being set up (a FIFO input waiting for its writer) as its first quit request.
void EnsureSignalHandlers();

// Only SIGPIPE ignored (the library commands: a signal ends them by its default action).
void IgnoreBrokenPipes();

// Whether a signal arrived since the last call; clears it.
bool TakeSignalQuit();

}  // namespace sonotrace::host
