// How a run ended, told once: each stop the program showed (a bad DOS option, missing or
// refused patterns, a card that failed, a file error with its file, operation and the host's
// reason) as one line on standard error, and the closing "end" record of --report.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "program/program_observer.h"

namespace sonotrace::host {

class RunEnding final : public ProgramObserver {
 public:
  void ComparisonStep(std::span<const uint8_t>) override {}
  void Coincidence(uint8_t, uint8_t, uint8_t) override {}
  void ComparisonStarts() override { ++comparisons_; }
  void Stopped(StopKind kind, std::string_view message) override;
  // A file of the host's own (a report) that could not be written: ends as a file error.
  void HostFileError(const std::string& error);

  // Ends the account: `exit_code` as the program ended, `file_failure` the machine's note of
  // the DOS call that failed last (read at the end; used only after a file-error stop).
  void Finish(int exit_code, const std::string& file_failure);
  // A run that ended before the program ran: `ending` names why ("bad-option",
  // "input-unreadable", ...), `message` is the line said on standard error.
  void EndedBeforeStart(std::string ending, std::string message, int exit_code);
  // The ending is an error's: the run could not do what it was asked.
  bool failed() const;
  // The exit code the process ends with, where the host changes it (--error-exit).
  void SetExitCode(int exit_code) { exit_code_ = exit_code; }
  // Samples a live capture device lost: said on standard error and counted in the record.
  void SetLostSamples(uint64_t lost, int rate_hz);
  // "exit", "auto-exit", "file-error", "missing-pattern", "refused-pattern", "stop" (the
  // card), "usage" (the DOS options), or the reason given to EndedBeforeStart.
  const std::string& ending() const { return ending_; }
  // The stops in the order shown, each once, the file error with its details.
  const std::vector<std::string>& messages() const { return messages_; }
  // {"type":"end","exit_code":..,"ending":..,"message":..,"lost_samples":..,
  //  "comparisons":..}: the comparisons started, 0 when none began.
  nlohmann::ordered_json EndRecord() const;

 private:
  bool usage_ = false;
  bool file_error_ = false;
  bool host_file_error_ = false;
  bool missing_patterns_ = false;
  bool refused_pattern_ = false;
  uint64_t comparisons_ = 0;
  std::vector<std::string> messages_;
  std::vector<std::string> notices_;
  std::string ending_ = "exit";
  int exit_code_ = 0;
  uint64_t lost_samples_ = 0;
};

}  // namespace sonotrace::host
