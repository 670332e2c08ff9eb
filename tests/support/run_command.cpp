/*
 * Commands go through popen, so only standard output is caught; standard error stays that of the
 * test unless the command redirects it.
 */
#include "support/run_command.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace sonotrace::test_support {

int RunCommand(const std::string& command, std::string& output) {
  output.clear();
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 65536> buffer{};
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    output.append(buffer.data(), got);
  }
  const int status = pclose(pipe);
  // A command killed by a signal also gives -1. One that the shell cannot find gives the shell's
  // own status, 127.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // No escape works inside single quotes, so the quote is closed, an escaped one added and a
      // new one opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string FindPythonWithPil() {
  // The distribution's interpreter first: the setup script installs PIL for it.
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    std::string output;
    const std::string probe = std::string(candidate) + " -c 'import PIL' 2>/dev/null";
    if (RunCommand(probe, output) == 0) return candidate;
  }
  return {};
}

}  // namespace sonotrace::test_support
