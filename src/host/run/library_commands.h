// The host commands that work on the program's files without running its screens: import a
// pattern from a recording, list the pattern catalogue, run the benchmark.
#pragma once

#include "host/cli/host_options.h"

namespace sonotrace::host {

// --import-pattern=N --from=FILE [--at=SECONDS] [--remark=TEXT] [--replace]
int ImportPattern(const HostOptions& options);
// --list-patterns
int ListPatterns(const HostOptions& options);
// --benchmark
int RunBenchmarkCommand(const HostOptions& options);

}  // namespace sonotrace::host
