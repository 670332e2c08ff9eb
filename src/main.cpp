// sonotrace: host options first, then the program on the virtual PC.
#include <iostream>
#include <optional>
#include <string>

#include "host/audio/audio_devices.h"
#include "host/cli/build_info.h"
#include "host/cli/host_options.h"
#include "host/cli/shown_text.h"
#include "host/run/directory_lock.h"
#include "host/run/library_commands.h"
#include "host/run/runner.h"
#include "host/run/signals.h"

namespace {

// The command the options name, under the directory lock where it writes.
int RunCommand(const sonotrace::host::HostOptions& options) {
  using namespace sonotrace::host;
  // One writer per program directory, for the whole run or library command.
  std::optional<DirectoryLock> lock;
  if (options.command == HostCommand::kRun || options.command == HostCommand::kImportPattern ||
      options.command == HostCommand::kListPatterns) {
    std::string error;
    lock = DirectoryLock::Take(options.directory.value_or("."), error);
    if (!lock) {
      // No report either: it may well be the file of the run that holds the directory.
      SayOnStderr(error);
      return options.error_exit;
    }
  }
  switch (options.command) {
    case HostCommand::kHelp:
      std::cout << HostOptionsHelp();
      return 0;
    case HostCommand::kVersion:
      std::cout << "sonotrace " << BuildVersion() << " (commit " << BuildCommit() << ")\n";
      return 0;
    case HostCommand::kListDevices:
      std::cout << ListAudioDevices();
      return 0;
    case HostCommand::kBenchmark:
      return RunBenchmarkCommand(options);
    case HostCommand::kImportPattern:
      return ImportPattern(options);
    case HostCommand::kListPatterns:
      return ListPatterns(options);
    case HostCommand::kRun:
      break;
  }
  return RunOnVirtualPc(options);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace sonotrace::host;
  const HostOptionsResult parsed = ParseHostOptions(argc, argv);
  // Exit code 0 for every problem unless --error-exit: the codes 1..255 mean "this pattern
  // matched". A run given --report ends it there however early it stops; a report into a
  // pipe whose reader has gone is that report's failure, never the end of the process.
  if (!parsed.ok()) {
    IgnoreBrokenPipes();
    return EndBeforeRun(parsed.failed_report_file, "bad-option", parsed.error,
                        parsed.failed_error_exit);
  }
  const HostOptions& options = parsed.options;
  // A run takes signals as quit requests from its first moment: opening its input (a FIFO
  // waits for its writer) and its outputs come before the machine runs, and a broken pipe is
  // that output's failure, never the end of the process. For every other command too a
  // closed standard output is said, not an exit by SIGPIPE.
  if (options.command == HostCommand::kRun) {
    InstallSignalHandlers();
    return RunCommand(options);
  }
  IgnoreBrokenPipes();
  const int exit_code = RunCommand(options);
  if (!(std::cout << std::flush)) SayOnStderr("cannot write to standard output");
  return exit_code;
}
