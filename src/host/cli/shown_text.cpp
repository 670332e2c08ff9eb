#include "host/cli/shown_text.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <iostream>

namespace sonotrace::host {
namespace {

void AppendEscaped(std::string& out, uint8_t byte) {
  char text[5];
  std::snprintf(text, sizeof(text), "\\x%02X", byte);
  out += text;
}

// The length of the valid UTF-8 sequence at the start of `text` (shortest form, no
// surrogates, nothing past U+10FFFF), 0 when there is none; its code point in `code`.
std::size_t Utf8Sequence(std::string_view text, uint32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  std::size_t length = 0;
  uint32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u, minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string ShownText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const uint8_t lead = static_cast<uint8_t>(text[0]);
    if (lead < 0x80) {
      if (lead < 0x20 || lead == 0x7F) {
        AppendEscaped(out, lead);
      } else {
        out.push_back(static_cast<char>(lead));
      }
      text.remove_prefix(1);
      continue;
    }
    uint32_t code = 0;
    const std::size_t length = Utf8Sequence(text, code);
    if (length == 0 || (code >= 0x80 && code <= 0x9F)) {
      // Not UTF-8, or a C1 control (U+009B is an escape sequence's start on some terminals).
      const std::size_t bytes = length == 0 ? 1 : length;
      for (std::size_t i = 0; i < bytes; ++i) AppendEscaped(out, static_cast<uint8_t>(text[i]));
      text.remove_prefix(bytes);
      continue;
    }
    out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return out;
}

void SayOnStderr(std::string_view message) {
  // One write of the whole line: lines of different threads (a broker's, an event hook's)
  // never run into each other.
  const std::string line = "sonotrace: " + ShownText(message) + "\n";
  const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;  // nothing better to do when standard error itself fails
}

}  // namespace sonotrace::host
