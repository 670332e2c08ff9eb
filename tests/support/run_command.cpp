/*
 * Runs shell commands for tests and collects their standard output. The interpreter search goes
 * through the same call with a quoted import script, judging each candidate by its exit status
 * alone. Its answers are cached per module string under a lock.
 */
#include "support/run_command.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <mutex>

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
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the string is closed, an escaped quote
      // added and the string reopened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string FindPython(const std::string& modules) {
  static std::mutex lock;
  static std::map<std::string, std::string> found;
  const std::lock_guard<std::mutex> hold(lock);
  if (const auto known = found.find(modules); known != found.end()) return known->second;
  std::string imports = "pass";
  for (std::size_t at = 0; at < modules.size();) {
    // After the last name find gives npos, which min cuts to the size so that the loop ends.
    const std::size_t end = std::min(modules.find(' ', at), modules.size());
    if (end > at) imports += "; import " + modules.substr(at, end - at);
    at = end + 1;
  }
  // Inserted empty before the probes, so a failed search is remembered too.
  std::string& interpreter = found[modules];
  // The distribution's interpreter first: the setup script installs its modules.
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    std::string output;
    const std::string probe =
        std::string(candidate) + " -c " + ShellQuote(imports) + " >/dev/null 2>&1";
    if (RunCommand(probe, output) == 0) {
      interpreter = candidate;
      break;
    }
  }
  return interpreter;
}

std::string FindPythonWithPil() { return FindPython("PIL"); }

}  // namespace sonotrace::test_support
