// A file of JSON lines: one object per line, each line written whole as it is made
// (host/line_file.h), so that a run cut short leaves every finished record readable. Strings are
// UTF-8; bytes that are not (a file name can hold any) are written as U+FFFD, so a line is always
// valid JSON.
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "host/outputs/line_file.h"

namespace sonotrace::host {

class JsonLinesFile {
 public:
  // Creates (or empties) the file; false, with error(), when it cannot.
  bool Open(const std::filesystem::path& path);
  bool is_open() const { return file_.is_open(); }

  // Writes one record as one line and flushes it. False once a write has failed; error()
  // tells the first failure and later records are dropped.
  bool Write(const nlohmann::ordered_json& record);

  // Closes the file; false when its last bytes could not be written.
  bool Close();

  const std::string& error() const { return file_.error(); }

 private:
  LineFile file_;
};

// One record as its line (without the newline), invalid UTF-8 replaced.
std::string JsonLine(const nlohmann::ordered_json& record);

}  // namespace sonotrace::host
