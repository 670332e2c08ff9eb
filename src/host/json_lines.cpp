/*
 * Turns JSON records into single lines and writes them to a file, flushed after each one. The
 * first failure closes the file and keeps its message, so later writes return false until Open
 * starts afresh.
 */
#include "host/json_lines.h"

#include <nlohmann/json.hpp>

namespace sonotrace::host {

std::string JsonLine(const nlohmann::ordered_json& record) {
  // Compact (no indent, no spaces), non-ASCII kept as UTF-8.
  return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool JsonLinesFile::Open(const std::filesystem::path& path) {
  path_ = path;
  error_.clear();
  file_.reset(std::fopen(path.c_str(), "w"));
  if (!file_) error_ = "cannot create " + path.string();
  return is_open();
}

bool JsonLinesFile::Fail(const std::string& what) {
  if (error_.empty()) error_ = what + " " + path_.string();
  file_.reset();
  return false;
}

bool JsonLinesFile::Write(const nlohmann::ordered_json& record) {
  if (!file_) return false;
  const std::string line = JsonLine(record) + "\n";
  if (std::fwrite(line.data(), 1, line.size(), file_.get()) != line.size() ||
      std::fflush(file_.get()) != 0) {
    return Fail("cannot write to");
  }
  return true;
}

bool JsonLinesFile::Close() {
  // After a failed write the file is already gone, and the kept message still makes this false.
  if (!file_) return error_.empty();
  // fclose ends the stream even when it fails, so release() must keep Closer from closing it
  // again.
  if (std::fclose(file_.release()) != 0) return Fail("cannot write to");
  return true;
}

}  // namespace sonotrace::host
