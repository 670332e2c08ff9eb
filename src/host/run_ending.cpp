/*
 * Collects the stop messages of a run without repeats; Finish then settles the ending's name and
 * the file error's wording, which EndRecord reads, so Finish must come first.
 */
#include "host/run_ending.h"

#include <algorithm>

namespace sonotrace::host {

void RunEnding::Stopped(StopKind kind, std::string_view message) {
  if (kind == StopKind::kUsage) usage_ = true;
  std::string text(message);
  if (kind == StopKind::kFileError) {
    // Later file errors are dropped, so a single placeholder waits in the list for Finish to
    // reword.
    if (file_error_) return;
    file_error_ = true;
    text = "file error";  // its details come at Finish, from the machine
  }
  if (std::find(messages_.begin(), messages_.end(), text) == messages_.end()) {
    messages_.push_back(std::move(text));
  }
}

void RunEnding::Finish(int exit_code, const std::string& file_failure) {
  exit_code_ = exit_code;
  for (std::string& message : messages_) {
    if (message == "file error" && file_error_) {
      message = file_failure.empty() ? "file error (disk full or write-protected)"
                                     : "file error: " + file_failure;
    }
  }
  // A file error outranks a usage stop, which outranks any other message; with no message, a
  // positive exit code means auto-exit.
  if (file_error_) {
    ending_ = "file-error";
  } else if (usage_) {
    ending_ = "usage";
  } else if (!messages_.empty()) {
    ending_ = "stop";
  } else {
    ending_ = exit_code > 0 ? "auto-exit" : "exit";
  }
}

nlohmann::ordered_json RunEnding::EndRecord() const {
  std::string message;
  for (const std::string& text : messages_) message += (message.empty() ? "" : "; ") + text;
  return {{"type", "end"}, {"exit_code", exit_code_}, {"ending", ending_}, {"message", message}};
}

}  // namespace sonotrace::host
