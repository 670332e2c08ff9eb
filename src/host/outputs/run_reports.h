// The host's reports of a comparison: one JSON line per coincidence (--report) and one CSV
// row of Likeness values per comparison step (--likeness), each with the position in the
// input of the last sample of the block that was compared.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>

#include "host/outputs/consistency_source.h"
#include "host/outputs/json_lines.h"
#include "host/outputs/line_file.h"
#include "host/outputs/view_channels.h"
#include "program/program_observer.h"

namespace sonotrace::host {

class RunReports : public ProgramObserver {
 public:
  // `samples_read` gives how many samples the card has taken from the input so far.
  RunReports(std::function<int64_t()> samples_read, int rate_hz);

  // Opens the files; false (with error()) when one cannot be created.
  bool OpenReport(const std::filesystem::path& path);
  bool OpenLikeness(const std::filesystem::path& path);
  // The first failure: a file that could not be created or written.
  const std::string& error() const { return error_; }
  // Called once, at the first write that fails during the run (the runner ends the run, as a
  // file error of the program does).
  void OnWriteFailure(std::function<void()> action) { on_failure_ = std::move(action); }

  // The extra event views' channels, written after the Slots' columns of --likeness (their
  // Likeness must be computed before this observer hears of a step). Null: none.
  void SetViewLikeness(const ViewLikenessSource* views) { views_ = views; }
  // Each Slot's consistency at every step, as the last columns of --likeness
  // (slot<k>:consistency). Null: none.
  void SetConsistency(ConsistencySource* consistency) { consistency_ = consistency; }

  void ComparisonStep(std::span<const uint8_t> likeness) override;
  void Coincidence(uint8_t slot, uint8_t pattern, uint8_t likeness) override;

  // One more record of the --report file (it carries its own "type"); nothing without one.
  void AddRecord(const nlohmann::ordered_json& record);

  // Closes the files; false (with error()) when something was not written completely.
  bool Finish();

  int coincidences() const { return coincidences_; }

 private:
  // The input position of the last sample of the newest complete block.
  int64_t BlockEndPosition() const;
  void NoteLikenessFailure();

  std::function<int64_t()> samples_read_;
  int rate_hz_ = 6144;
  const ViewLikenessSource* views_ = nullptr;
  ConsistencySource* consistency_ = nullptr;
  JsonLinesFile report_;
  std::filesystem::path likeness_path_;
  LineFile likeness_;
  std::string error_;
  std::function<void()> on_failure_;
  void Failed(std::string error);
  int64_t steps_ = 0;
  int coincidences_ = 0;
  bool likeness_header_written_ = false;
};

}  // namespace sonotrace::host
