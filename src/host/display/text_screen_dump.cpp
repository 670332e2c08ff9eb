/*
 * Reads the character byte of each cell, trims the blanks and converts the lines from code page
 * 866 to UTF-8.
 */
#include "host/display/text_screen_dump.h"

#include <vector>

#include "host/cli/cp866.h"

namespace sonotrace::host {
namespace {
constexpr int kColumns = 80;
constexpr int kRows = 25;
}  // namespace

std::string DumpTextScreen(std::span<const uint8_t> cells) {
  std::vector<std::string> lines;
  for (int row = 0; row < kRows; ++row) {
    std::string bytes;
    for (int column = 0; column < kColumns; ++column) {
      // A cell is two bytes, character first: row 1, column 0 is byte 160.
      const uint8_t c = cells[static_cast<std::size_t>((row * kColumns + column) * 2)];
      // A zero byte counts as a blank, so it is trimmed like one.
      bytes.push_back(static_cast<char>(c == 0 ? ' ' : c));
    }
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    lines.push_back(Cp866ToUtf8(bytes));
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace sonotrace::host
