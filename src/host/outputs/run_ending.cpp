/*
 * Gathers the stops of a run and reduces them to one ending, a list of messages and the closing
 * record. Stopped and HostFileError set flags and add texts while the run lasts, then Finish picks
 * the ending from them. SetLostSamples belongs after Finish: its message would otherwise be
 * counted there as a stop.
 */
#include "host/outputs/run_ending.h"

#include <algorithm>
#include <sstream>

namespace sonotrace::host {

void RunEnding::Stopped(StopKind kind, std::string_view message) {
  if (kind == StopKind::kUsage) usage_ = true;
  if (kind == StopKind::kMissingPatterns) missing_patterns_ = true;
  if (kind == StopKind::kRefusedPattern) refused_pattern_ = true;
  if (kind == StopKind::kNotice) {
    // Said once; the run goes on and ends as it will.
    if (std::find(notices_.begin(), notices_.end(), message) == notices_.end()) {
      notices_.emplace_back(message);
    }
    return;
  }
  std::string text(message);
  // The first file error reserves its place among the messages, and later ones add nothing, so
  // Finish has a single text to fill in.
  if (kind == StopKind::kFileError) {
    if (file_error_) return;
    file_error_ = true;
    text = "file error";  // its details come at Finish, from the machine
  }
  if (std::find(messages_.begin(), messages_.end(), text) == messages_.end()) {
    messages_.push_back(std::move(text));
  }
}

void RunEnding::HostFileError(const std::string& error) {
  const std::string text = "file error: " + error;
  if (std::find(messages_.begin(), messages_.end(), text) != messages_.end()) return;
  host_file_error_ = true;
  messages_.push_back(text);
}

// Call this once, since each call appends the notices again. Errors from HostFileError already
// carry their details after "file error: ", so the exact comparison leaves them alone.
void RunEnding::Finish(int exit_code, const std::string& file_failure) {
  exit_code_ = exit_code;
  for (std::string& message : messages_) {
    if (message == "file error" && file_error_) {
      message = file_failure.empty() ? "file error (disk full or write-protected)"
                                     : "file error: " + file_failure;
    }
  }
  // The size test below relies on this append: messages_ is now longer than notices_ only if there
  // was a stop. Two notices alone give 2 > 2, which is false, and the run ends as "exit" or
  // "auto-exit". Among several stops the first match wins, so a usage stop and a file error end as
  // "file-error".
  messages_.insert(messages_.end(), notices_.begin(), notices_.end());
  if (file_error_ || host_file_error_) {
    ending_ = "file-error";
  } else if (usage_) {
    ending_ = "usage";
  } else if (missing_patterns_) {
    ending_ = "missing-pattern";
  } else if (refused_pattern_) {
    ending_ = "refused-pattern";
  } else if (messages_.size() > notices_.size()) {
    ending_ = "stop";
  } else {
    ending_ = exit_code > 0 ? "auto-exit" : "exit";
  }
}

void RunEnding::EndedBeforeStart(std::string ending, std::string message, int exit_code) {
  ending_ = std::move(ending);
  messages_.assign(1, std::move(message));
  exit_code_ = exit_code;
}

bool RunEnding::failed() const { return ending_ != "exit" && ending_ != "auto-exit"; }

void RunEnding::SetLostSamples(uint64_t lost, int rate_hz) {
  lost_samples_ = lost;
  if (lost == 0) return;
  std::ostringstream seconds;  // as many digits as it needs, no more
  // The cast avoids an integer division: 3072 samples lost at 6144 Hz print as 0.5, not 0.
  seconds << static_cast<double>(lost) / rate_hz;
  messages_.push_back("the audio input lost " + std::to_string(lost) + " samples (" +
                      seconds.str() + " s): the machine fell behind the capture device");
}

nlohmann::ordered_json RunEnding::EndRecord() const {
  std::string message;
  for (const std::string& text : messages_) {
    // A message that ends its sentence is followed by the next as a sentence.
    if (!message.empty()) message += message.back() == '.' || message.back() == '!' ? " " : "; ";
    message += text;
  }
  return {{"type", "end"},      {"exit_code", exit_code_},       {"ending", ending_},
          {"message", message}, {"lost_samples", lost_samples_}, {"comparisons", comparisons_}};
}

}  // namespace sonotrace::host
