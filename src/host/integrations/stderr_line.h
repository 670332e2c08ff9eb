// One line on standard error from any thread, written at once so that lines of different
// threads never run into each other.
#pragma once

#include <unistd.h>

#include <string>
#include <string_view>

namespace sonotrace::host::integrations {

inline void SayOnStderr(std::string_view message) {
  std::string line = "sonotrace: ";
  line.append(message);
  line.push_back('\n');
  const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;  // nothing better to do when standard error itself fails
}

// Text from outside (a command's standard error, a broker's reason) made safe for a
// terminal: control characters become '?', and it is cut at `limit` bytes.
inline std::string PrintableLine(std::string_view text, std::size_t limit = 200) {
  std::string line;
  for (const char c : text.substr(0, limit)) {
    const auto byte = static_cast<unsigned char>(c);
    line.push_back(byte < 0x20 || byte == 0x7f ? '?' : c);
  }
  return line;
}

}  // namespace sonotrace::host::integrations
