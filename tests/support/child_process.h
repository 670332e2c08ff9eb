// A host program started by a test and running beside it (the program on a live input, a
// player): in a process group of its own, standard input /dev/null, its output in files.
// The group is killed when the object goes, so a failed test leaves nothing running.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sonotrace::test_support {

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { Kill(); }

  // Starts `args` (args[0] looked up on the PATH) with exactly `environment`; standard output
  // and error go to the two files. False when it cannot be started.
  bool Start(const std::vector<std::string>& args, const std::vector<std::string>& environment,
             const std::filesystem::path& output, const std::filesystem::path& errors);
  // The exit status once the child has ended within `timeout` (128 + N for a signal N);
  // nothing while it still runs.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  // Sends `signal` to the child alone (a clean stop); false when it has gone.
  bool Signal(int signal);
  // Kills the child's process group and reaps the child.
  void Kill();
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// This process's environment with `extra` added ("NAME=value"), replacing variables of the
// same names.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra);

// This process's environment for a program that must open its window on the X server
// `display` ("DISPLAY=display", no Wayland display).
std::vector<std::string> EnvironmentWithDisplay(const std::string& display);

// Whether an executable `name` is on the PATH (the host tool a test needs is installed).
bool OnPath(const std::string& name);

// Whether a live process has `text` in its command line (a folder only one test uses shows
// what that test started).
bool ProcessWithCommandLineRuns(const std::string& text);

}  // namespace sonotrace::test_support
