// --event-thresholds: a threshold for events per pattern, and per view of it, from a CSV file
// with the header "pattern,threshold" (a row holds for every view) or
// "pattern,view,threshold" (a row holds for its view: specified, masked or signed), patterns
// 1..255 and thresholds 0..54. A pattern or view the file does not list keeps the
// comparison's threshold, which the arrow keys move. Either header may end in ",consistency":
// a row's last field is then its minimum consistency (0..100; empty: none), and the file
// turns the consistency check on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/outputs/view_channels.h"

namespace sonotrace::host {

inline constexpr std::size_t kEventViewCount = 3;

class PatternThresholds {
 public:
  // The threshold of `pattern` in `view`; nothing when the file has no row for them.
  std::optional<uint8_t> Of(std::size_t pattern, EventView view) const {
    return pattern < by_pattern_.size() ? by_pattern_[pattern][static_cast<std::size_t>(view)]
                                        : std::nullopt;
  }
  // The specified view's (the only one without extra views).
  std::optional<uint8_t> operator[](std::size_t pattern) const {
    return Of(pattern, EventView::kSpecified);
  }
  void Set(std::size_t pattern, EventView view, uint8_t threshold) {
    by_pattern_[pattern][static_cast<std::size_t>(view)] = threshold;
  }
  // The minimum consistency of a record of `pattern` in `view`; nothing: no check.
  std::optional<int> MinimumConsistency(std::size_t pattern, EventView view) const {
    return pattern < minimum_.size() ? minimum_[pattern][static_cast<std::size_t>(view)]
                                     : std::nullopt;
  }
  void SetMinimumConsistency(std::size_t pattern, EventView view, std::optional<int> minimum) {
    minimum_[pattern][static_cast<std::size_t>(view)] = minimum;
  }

 private:
  std::array<std::array<std::optional<uint8_t>, kEventViewCount>, 256> by_pattern_{};
  std::array<std::array<std::optional<int>, kEventViewCount>, 256> minimum_{};
};

struct PatternThresholdsResult {
  PatternThresholds thresholds;
  bool consistency = false;  // the header has the consistency column
  std::string error;         // "line N: ..." for the first bad line; empty when the file is good
  bool ok() const { return error.empty(); }
};

// The file's text. Lines may end in CR LF; empty lines are skipped. A row with another
// number of fields than its header, a number out of range, an unknown view or a pattern
// listed twice (in the same view) is refused.
PatternThresholdsResult ParsePatternThresholds(std::string_view text);

}  // namespace sonotrace::host
