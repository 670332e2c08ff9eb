// One run of the program on the virtual PC with the host parts the options ask for.
#pragma once

#include "host/host_options.h"

namespace sonotrace::host {

// Builds the PC, runs the program until it ends and returns its exit code. Problems with
// the host parts (an input that cannot be opened, a bad script) are one line on standard
// error and exit code 0.
int RunOnVirtualPc(const HostOptions& options);

}  // namespace sonotrace::host
