/*
 * Writes a comparison's results to its files as the observer callbacks arrive. A file that is not
 * open is skipped, while steps and coincidences are still counted. The view and consistency
 * sources must be set before the first step and then left alone, because the header is written
 * once and the rows have to match its columns. Failures are kept in error_, where the first one
 * stays, and Finish reports them after closing both files.
 */
#include "host/outputs/run_reports.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "host/outputs/block_position.h"

namespace sonotrace::host {

RunReports::RunReports(std::function<int64_t()> samples_read, int rate_hz)
    : samples_read_(std::move(samples_read)), rate_hz_(rate_hz) {}

bool RunReports::OpenReport(const std::filesystem::path& path) {
  if (report_.Open(path)) return true;
  error_ = "cannot create the report file " + path.string();
  return false;
}

bool RunReports::OpenLikeness(const std::filesystem::path& path) {
  likeness_path_ = path;
  if (likeness_.Open(path)) return true;
  error_ = "cannot create the likeness file " + path.string();
  return false;
}

// The host:: prefix is needed: without it the name would find this member and not the free
// function.
int64_t RunReports::BlockEndPosition() const {
  return host::BlockEndPosition(samples_read_ ? samples_read_() : 0);
}

// error_ is also the latch: once it is set, later failures change nothing, so on_failure_ runs at
// most once.
void RunReports::Failed(std::string error) {
  if (!error_.empty()) return;
  error_ = std::move(error);
  if (on_failure_) on_failure_();
}

void RunReports::NoteLikenessFailure() {
  Failed("cannot write to the likeness file " + likeness_path_.string());
  likeness_.Close();
}

void RunReports::ComparisonStep(std::span<const uint8_t> likeness) {
  ++steps_;
  if (!likeness_.is_open()) return;
  // The header waits for the first step because the number of Slots comes with it, and the view
  // channels are empty before a comparison starts. Two Slots with consistency and no views give
  // step,position_samples,slot0,slot1,slot0:consistency,slot1:consistency.
  if (!likeness_header_written_) {
    std::string header = "step,position_samples";
    for (std::size_t slot = 0; slot < likeness.size(); ++slot) {
      header.append(",slot").append(std::to_string(slot));
    }
    if (views_ != nullptr) {
      for (const ViewChannel& channel : views_->Channels())
        header.append(",").append(channel.column);
    }
    if (consistency_ != nullptr) {
      for (std::size_t slot = 0; slot < likeness.size(); ++slot) {
        header.append(",slot").append(std::to_string(slot)).append(":consistency");
      }
    }
    header.push_back('\n');
    if (!likeness_.Write(header)) return NoteLikenessFailure();
    likeness_header_written_ = true;
  }
  // Each row whole in one write: a full disk leaves the rows before it, never half a row.
  std::string row = std::to_string(steps_);
  row.push_back(',');
  row.append(std::to_string(BlockEndPosition()));
  for (uint8_t value : likeness) row.append(",").append(std::to_string(value));
  if (views_ != nullptr) {
    for (uint8_t value : views_->Likeness()) row.append(",").append(std::to_string(value));
  }
  if (consistency_ != nullptr) {
    const std::span<const int> values = consistency_->ConsistencyAt(BlockEndPosition());
    // Missing values are written as 0, so that the row keeps as many columns as the header.
    for (std::size_t slot = 0; slot < likeness.size(); ++slot) {
      row.append(",").append(std::to_string(slot < values.size() ? values[slot] : 0));
    }
  }
  row.push_back('\n');
  if (!likeness_.Write(row)) NoteLikenessFailure();
}

void RunReports::Coincidence(uint8_t slot, uint8_t pattern, uint8_t likeness) {
  ++coincidences_;
  // At 6144 Hz, position 10000 is 1.6276 s and is reported as 1.628.
  const int64_t position = BlockEndPosition();
  // Seconds to the millisecond, as a number.
  const double seconds =
      std::round(static_cast<double>(position) * 1000.0 / static_cast<double>(rate_hz_)) / 1000.0;
  AddRecord({{"type", "coincidence"},
             {"position_samples", position},
             {"position_seconds", seconds},
             {"pattern", pattern},
             {"slot", slot},
             {"likeness", likeness}});
}

void RunReports::AddRecord(const nlohmann::ordered_json& record) {
  if (!report_.is_open()) return;
  if (!report_.Write(record)) Failed(report_.error());
}

bool RunReports::Finish() {
  // A report that was never opened closes as true. One that failed earlier gives false again, but
  // the first message stands.
  if (!report_.Close() && error_.empty()) error_ = report_.error();
  if (likeness_.is_open() && !likeness_.Close()) NoteLikenessFailure();
  return error_.empty();
}

}  // namespace sonotrace::host
