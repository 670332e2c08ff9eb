// --event-thresholds: a threshold for events per pattern, from a CSV file with the header
// "pattern,threshold" and one row per pattern (1..255, 0..54). A pattern the file does not
// list keeps the comparison's threshold, which the arrow keys move.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sonotrace::host {

// Indexed by pattern number; nothing for a pattern not listed.
using PatternThresholds = std::array<std::optional<uint8_t>, 256>;

struct PatternThresholdsResult {
  PatternThresholds thresholds;
  std::string error;  // "line N: ..." for the first bad line; empty when the file is good
  bool ok() const { return error.empty(); }
};

// The file's text. Lines may end in CR LF; empty lines are skipped. A row with another
// number of fields, a number out of range or a pattern listed twice is refused.
PatternThresholdsResult ParsePatternThresholds(std::string_view text);

}  // namespace sonotrace::host
