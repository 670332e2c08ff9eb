// The host's reports of a comparison: one JSON line per coincidence (--report) and one CSV
// row of Likeness values per comparison step (--likeness), each with the position in the
// input of the last sample of the block that was compared.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "program/program_observer.h"

namespace sonotrace::host {

class RunReports : public ProgramObserver {
 public:
  // `samples_read` gives how many samples the card has taken from the input so far.
  RunReports(std::function<int64_t()> samples_read, int rate_hz);

  // Opens the files; false (with error()) when one cannot be created.
  bool OpenReport(const std::filesystem::path& path);
  bool OpenLikeness(const std::filesystem::path& path);
  const std::string& error() const { return error_; }

  void ComparisonStep(std::span<const uint8_t> likeness) override;
  void Coincidence(uint8_t slot, uint8_t pattern, uint8_t likeness) override;

  int coincidences() const { return coincidences_; }

 private:
  // The input position of the last sample of the newest complete block.
  int64_t BlockEndPosition() const;

  std::function<int64_t()> samples_read_;
  int rate_hz_ = 6144;
  std::ofstream report_;
  std::ofstream likeness_;
  std::string error_;
  int64_t steps_ = 0;
  int coincidences_ = 0;
  bool likeness_header_written_ = false;
};

}  // namespace sonotrace::host
