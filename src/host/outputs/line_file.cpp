/*
 * Sends lines to a POSIX descriptor and remembers the first failure. Open resets the state, Write
 * moves size_ on only after a whole line has gone out, and Fail closes the descriptor, so later
 * writes return false at once.
 */
#include "host/outputs/line_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sonotrace::host {

bool LineFile::Open(const std::filesystem::path& path) {
  path_ = path;
  error_.clear();
  size_ = 0;
  fd_ = platform::UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd_.valid()) {
    error_ = "cannot create " + path.string();
    return false;
  }
  struct stat st {};
  regular_ = ::fstat(fd_.get(), &st) == 0 && S_ISREG(st.st_mode);
  return true;
}

bool LineFile::Fail(const std::string& what) {
  if (error_.empty()) error_ = what + " " + path_.string();
  fd_.Reset();
  return false;
}

bool LineFile::Write(std::string_view line) {
  if (!fd_.valid()) return false;
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t put = ::write(fd_.get(), line.data() + done, line.size() - done);
    if (put < 0 && errno == EINTR) continue;
    // With 100 bytes of whole lines in size_ and 30 bytes of a 50-byte line written, a failure
    // cuts a regular file back to 100.
    if (put <= 0) {
      // The part of the line that did fit is cut off again: the file ends with a whole line.
      if (regular_ && done > 0) (void)::ftruncate(fd_.get(), size_);
      return Fail("cannot write to");
    }
    done += static_cast<std::size_t>(put);
  }
  size_ += static_cast<off_t>(line.size());
  return true;
}

bool LineFile::Close() {
  // A file that was never opened closes as true, one that failed earlier as false.
  if (!fd_.valid()) return error_.empty();
  if (fd_.Reset() != 0 && errno != EINTR) return Fail("cannot write to");
  return error_.empty();
}

}  // namespace sonotrace::host
