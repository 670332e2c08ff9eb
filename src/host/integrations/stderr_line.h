// Text from outside the program that a message of the integrations quotes (a command's
// standard error, a broker's reason), made short and safe; the line itself goes out through
// SayOnStderr (cli/shown_text.h).
#pragma once

#include <string>
#include <string_view>

#include "host/cli/shown_text.h"

namespace sonotrace::host::integrations {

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
