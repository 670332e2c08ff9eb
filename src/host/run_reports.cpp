/*
 * Turns the observer calls of a comparison into lines of text, placing each by the count of
 * samples read at that moment. Steps and coincidences are counted even when their file was never
 * opened, so either output can be left out. A failed open leaves its reason in error_.
 */
#include "host/run_reports.h"

#include <cstdio>

namespace sonotrace::host {
namespace {
constexpr int64_t kBlockSamples = 256;
}  // namespace

RunReports::RunReports(std::function<int64_t()> samples_read, int rate_hz)
    : samples_read_(std::move(samples_read)), rate_hz_(rate_hz) {}

bool RunReports::OpenReport(const std::filesystem::path& path) {
  report_.open(path, std::ios::out | std::ios::trunc);
  if (!report_) error_ = "cannot create the report file " + path.string();
  return static_cast<bool>(report_);
}

bool RunReports::OpenLikeness(const std::filesystem::path& path) {
  likeness_.open(path, std::ios::out | std::ios::trunc);
  if (!likeness_) error_ = "cannot create the likeness file " + path.string();
  return static_cast<bool>(likeness_);
}

// Rounds down to whole blocks: 600 samples read give 2 * 256 - 1 = 511, and fewer than 256 give
// -1.
int64_t RunReports::BlockEndPosition() const {
  const int64_t read = samples_read_ ? samples_read_() : 0;
  return (read / kBlockSamples) * kBlockSamples - 1;
}

void RunReports::ComparisonStep(std::span<const uint8_t> likeness) {
  ++steps_;
  if (!likeness_.is_open()) return;
  // The first step's slot count fixes the columns; later rows line up only with the same count.
  if (!likeness_header_written_) {
    likeness_ << "step,position_samples";
    for (std::size_t slot = 0; slot < likeness.size(); ++slot) likeness_ << ",slot" << slot;
    likeness_ << "\n";
    likeness_header_written_ = true;
  }
  likeness_ << steps_ << "," << BlockEndPosition();
  // Without the cast a uint8_t would be written as a character.
  for (uint8_t value : likeness) likeness_ << "," << static_cast<int>(value);
  likeness_ << "\n";
}

void RunReports::Coincidence(uint8_t slot, uint8_t pattern, uint8_t likeness) {
  ++coincidences_;
  if (!report_.is_open()) return;
  const int64_t position = BlockEndPosition();
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f",
                static_cast<double>(position) / static_cast<double>(rate_hz_));
  report_ << "{\"position_samples\":" << position << ",\"position_seconds\":" << seconds
          << ",\"pattern\":" << static_cast<int>(pattern) << ",\"slot\":" << static_cast<int>(slot)
          << ",\"likeness\":" << static_cast<int>(likeness) << "}\n";
  // Flushed per line, so a coincidence can be read from the file while the run goes on.
  report_.flush();
}

}  // namespace sonotrace::host
