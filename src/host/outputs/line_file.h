// An output file written one whole line at a time: each line goes out in one write and is on
// its way to the disk before the next is made, and a line that does not fit (a full disk) is
// taken back, so a reader never finds half a line, whatever stopped the run. Writing to a
// pipe or FIFO whose reader has gone fails as any other write does (SIGPIPE is ignored).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/dos/unique_fd.h"

namespace sonotrace::host {

class LineFile {
 public:
  // Creates (or empties) the file; false, with error(), when it cannot.
  bool Open(const std::filesystem::path& path);
  bool is_open() const { return fd_.valid(); }

  // Writes one line (its newline included). False once a write has failed: error() tells the
  // first failure, the file keeps the lines before it and later lines are dropped.
  bool Write(std::string_view line);

  // Closes the file; false when a write or the close failed.
  bool Close();

  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& what);

  platform::UniqueFd fd_;
  std::filesystem::path path_;
  bool regular_ = false;  // a regular file, which a failed line can be cut off again
  off_t size_ = 0;        // the bytes of its complete lines
  std::string error_;
};

}  // namespace sonotrace::host
