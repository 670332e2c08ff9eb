#include "host/outputs/pattern_thresholds.h"

#include <charconv>

namespace sonotrace::host {
namespace {

constexpr int kFirstPattern = 1;
constexpr int kLastPattern = 255;
constexpr int kMaxThreshold = 54;

std::optional<int> ParseField(std::string_view text, int low, int high) {
  int value = 0;
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

PatternThresholdsResult ParsePatternThresholds(std::string_view text) {
  PatternThresholdsResult result;
  bool header = false;
  int number = 0;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const std::string at = "line " + std::to_string(number) + ": ";
    if (!header) {
      if (line != "pattern,threshold") {
        result.error = at + "the header must be pattern,threshold";
        return result;
      }
      header = true;
      continue;
    }
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos || line.find(',', comma + 1) != std::string_view::npos) {
      result.error = at + "give a pattern and a threshold, as 3,40";
      return result;
    }
    const std::optional<int> pattern =
        ParseField(line.substr(0, comma), kFirstPattern, kLastPattern);
    if (!pattern) {
      result.error = at + "the pattern must be a number from 1 to 255";
      return result;
    }
    const std::optional<int> threshold = ParseField(line.substr(comma + 1), 0, kMaxThreshold);
    if (!threshold) {
      result.error = at + "the threshold must be a number from 0 to 54";
      return result;
    }
    std::optional<uint8_t>& slot = result.thresholds[static_cast<std::size_t>(*pattern)];
    if (slot) {
      result.error = at + "pattern " + std::to_string(*pattern) + " is listed twice";
      return result;
    }
    slot = static_cast<uint8_t>(*threshold);
  }
  if (!header) result.error = "line 1: the header must be pattern,threshold";
  return result;
}

}  // namespace sonotrace::host
