// A file of JSON lines: one object per line, each line flushed as it is written, so that a
// run cut short leaves every finished record readable. Strings are UTF-8; bytes that are not
// (a file name can hold any) are written as U+FFFD, so a line is always valid JSON.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace sonotrace::host {

class JsonLinesFile {
 public:
  // Creates (or empties) the file; false, with error(), when it cannot.
  bool Open(const std::filesystem::path& path);
  bool is_open() const { return file_ != nullptr; }

  // Writes one record as one line and flushes it. False once a write has failed; error()
  // tells the first failure and later records are dropped.
  bool Write(const nlohmann::ordered_json& record);

  // Closes the file; false when its last bytes could not be written.
  bool Close();

  const std::string& error() const { return error_; }

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  bool Fail(const std::string& what);

  std::unique_ptr<std::FILE, Closer> file_;
  std::filesystem::path path_;
  std::string error_;
};

// One record as its line (without the newline), invalid UTF-8 replaced.
std::string JsonLine(const nlohmann::ordered_json& record);

}  // namespace sonotrace::host
