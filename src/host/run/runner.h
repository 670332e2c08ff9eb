// One run of the program on the virtual PC with the host parts the options ask for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/cli/host_options.h"

namespace sonotrace::host {

// Builds the PC, runs the program until it ends and returns its exit code. Problems with
// the host parts (an input that cannot be opened, a bad script) are one line on standard
// error and the exit code --error-exit; so is a run the program ended on an error (a
// file error, missing or refused patterns, bad DOS options).
int RunOnVirtualPc(const HostOptions& options);

// A run that ends before the program starts: `message` on standard error and, with a
// report, its only record, the end with `ending` naming why. Returns `exit_code`.
int EndBeforeRun(const std::optional<std::filesystem::path>& report_file, const std::string& ending,
                 const std::string& message, int exit_code);

}  // namespace sonotrace::host
