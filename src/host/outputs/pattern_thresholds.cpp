/*
 * Reads the CSV text line by line into a table of thresholds and stops at the first bad line. The
 * first line that is not empty must be a header, and it fixes how many fields each later row
 * needs. The small parsers return nothing for a bad field, and the main loop turns that into a
 * message with the line number. Rows read before an error stay in the result, so ok() has to be
 * checked before the table is used.
 */
#include "host/outputs/pattern_thresholds.h"

#include <charconv>
#include <vector>

namespace sonotrace::host {
namespace {

// The error messages below spell these limits out in digits, so a new limit needs new wording
// there. kLastPattern must also stay below 256, the number of entries in the tables it indexes.
constexpr int kFirstPattern = 1;
constexpr int kLastPattern = 255;
constexpr int kMaxThreshold = 54;
constexpr std::string_view kHeader = "pattern,threshold";
constexpr std::string_view kViewHeader = "pattern,view,threshold";
constexpr std::string_view kConsistencyColumn = ",consistency";
constexpr int kMaxConsistency = 100;
constexpr std::string_view kHeaderError =
    "the header must be pattern,threshold or pattern,view,threshold";

// The number must fill the whole field: "4x" or "40 " gives nothing, and so does a value too large
// for int. The sign test is needed for "-0", which from_chars would read as 0 and the range would
// let through.
std::optional<int> ParseField(std::string_view text, int low, int high) {
  int value = 0;
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

std::optional<EventView> ParseView(std::string_view text) {
  for (const EventView view : {EventView::kSpecified, EventView::kMasked, EventView::kSigned}) {
    if (text == EventViewName(view)) return view;
  }
  return std::nullopt;
}

// Empty fields are kept, so "3,40," gives "3", "40" and "", and a row with an empty consistency
// still has the expected count. The fields are views into the caller's text and are valid only as
// long as it is.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t comma = line.find(','); comma != std::string_view::npos;
       comma = line.find(',')) {
    fields.push_back(line.substr(0, comma));
    line.remove_prefix(comma + 1);
  }
  fields.push_back(line);
  return fields;
}

}  // namespace

PatternThresholdsResult ParsePatternThresholds(std::string_view text) {
  PatternThresholdsResult result;
  bool header = false;
  bool with_view = false;
  int number = 0;
  // A plain row sets every view at once: a later row of the same pattern is a duplicate
  // whatever its view.
  std::array<bool, 256> listed_for_all{};
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    // A last line without a newline takes the rest of the text, and the empty view set here ends
    // the loop.
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    // Counted before empty lines are skipped, so that messages give the line's real place in the
    // file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const std::string at = "line " + std::to_string(number) + ": ";
    if (!header) {
      std::string_view columns = line;
      // The optional column is cut off first, so that only two header forms need comparing.
      // "pattern,view,threshold,consistency" leaves the view header, and its rows need 3 + 1 = 4
      // fields.
      result.consistency = columns.ends_with(kConsistencyColumn);
      if (result.consistency) columns.remove_suffix(kConsistencyColumn.size());
      if (columns != kHeader && columns != kViewHeader) {
        result.error = at + std::string(kHeaderError);
        result.consistency = false;
        return result;
      }
      header = true;
      with_view = columns == kViewHeader;
      continue;
    }
    std::vector<std::string_view> fields = SplitFields(line);
    const std::size_t expected = (with_view ? 3u : 2u) + (result.consistency ? 1u : 0u);
    if (fields.size() != expected) {
      result.error =
          at + (with_view            ? result.consistency
                                           ? "give a pattern, a view, a threshold and a minimum consistency "
                                             "(or nothing), as 3,masked,40,25"
                                           : "give a pattern, a view and a threshold, as 3,masked,40"
                : result.consistency ? "give a pattern, a threshold and a minimum "
                                       "consistency (or nothing), as 3,40,25"
                                     : "give a pattern and a threshold, as 3,40");
      return result;
    }
    std::optional<int> minimum;
    if (result.consistency) {
      const std::string_view text = fields.back();
      // With this field gone the last one is the threshold under either header: 3,masked,40,25
      // becomes 3,masked,40.
      fields.pop_back();
      if (!text.empty()) {
        minimum = ParseField(text, 0, kMaxConsistency);
        if (!minimum) {
          result.error = at + "the minimum consistency must be empty or a number from 0 to 100";
          return result;
        }
      }
    }
    const std::optional<int> pattern = ParseField(fields.front(), kFirstPattern, kLastPattern);
    if (!pattern) {
      result.error = at + "the pattern must be a number from 1 to 255";
      return result;
    }
    std::optional<EventView> view;
    if (with_view) {
      view = ParseView(fields[1]);
      if (!view) {
        result.error = at + "the view must be specified, masked or signed";
        return result;
      }
    }
    const std::optional<int> threshold = ParseField(fields.back(), 0, kMaxThreshold);
    if (!threshold) {
      result.error = at + "the threshold must be a number from 0 to 54";
      return result;
    }
    // Set and SetMinimumConsistency do not check their index, so the range test on the pattern
    // above is what keeps it inside the table.
    const auto index = static_cast<std::size_t>(*pattern);
    if (!with_view) {
      if (listed_for_all[index]) {
        result.error = at + "pattern " + std::to_string(*pattern) + " is listed twice";
        return result;
      }
      listed_for_all[index] = true;
      for (const EventView each : {EventView::kSpecified, EventView::kMasked, EventView::kSigned}) {
        result.thresholds.Set(index, each, static_cast<uint8_t>(*threshold));
        result.thresholds.SetMinimumConsistency(index, each, minimum);
      }
      continue;
    }
    // Of gives an optional, so a stored threshold of 0 still counts as listed. After 3,masked,40 a
    // row 3,signed,40 is accepted, but a second row for 3,masked is refused even with the same
    // threshold.
    if (result.thresholds.Of(index, *view)) {
      result.error = at + "pattern " + std::to_string(*pattern) + " in the " +
                     std::string(EventViewName(*view)) + " view is listed twice";
      return result;
    }
    result.thresholds.Set(index, *view, static_cast<uint8_t>(*threshold));
    result.thresholds.SetMinimumConsistency(index, *view, minimum);
  }
  // Reached without a header only when the text is empty or holds nothing but empty lines. A
  // header with no rows after it is accepted.
  if (!header) result.error = "line 1: " + std::string(kHeaderError);
  return result;
}

}  // namespace sonotrace::host
