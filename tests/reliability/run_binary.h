// The built program as a separate process: started with arguments, standard input from
// /dev/null (a batch run, as under a script), its output kept.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sonotrace::reliability {

// Starts the program; standard output and standard error go to the files given.
pid_t StartProgram(const std::vector<std::string>& args, const std::filesystem::path& out,
                   const std::filesystem::path& err);
// Waits for the process to end and returns its wait status; nothing when it has not ended
// within a minute (it is killed then).
std::optional<int> FinishProgram(pid_t pid);

struct ProgramOutcome {
  std::optional<int> status;
  std::string out;
  std::string err;
  // Ended by itself with exit code 0.
  bool ExitedWithZero() const;
};

// Runs the program to its end; `scratch` holds its output files.
ProgramOutcome RunProgramBinary(const std::vector<std::string>& args,
                                const std::filesystem::path& scratch);

}  // namespace sonotrace::reliability
