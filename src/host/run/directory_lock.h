// One writer per program directory: an exclusive lock (flock) on the directory itself,
// held for the whole run or library command. A second process on the same directory is
// refused at once, with the other process named; no file is made for the lock.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/dos/unique_fd.h"

namespace sonotrace::host {

class DirectoryLock {
 public:
  // Takes the lock without waiting. Nothing, with `error` set (one line), when another
  // process holds it or the directory cannot be opened (it is never created).
  static std::optional<DirectoryLock> Take(const std::filesystem::path& directory,
                                           std::string& error);

 private:
  explicit DirectoryLock(platform::UniqueFd fd) : fd_(std::move(fd)) {}
  platform::UniqueFd fd_;  // the lock lasts as long as this descriptor
};

// The process that holds a lock on the file `fd` refers to, from /proc/locks: its id and
// name ("1234 (sonotrace)"); empty when it cannot be told.
std::string LockHolder(int fd);

}  // namespace sonotrace::host
