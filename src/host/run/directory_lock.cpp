#include "host/run/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/dos/temporary_files.h"

namespace sonotrace::host {

std::string LockHolder(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  // Lines as "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF": the device's major and
  // minor numbers in hex, the inode in decimal.
  char wanted[64];
  std::snprintf(wanted, sizeof(wanted), "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, pid, file;
    if (!(fields >> number >> kind)) continue;
    if (kind == "->") fields >> kind;  // a waiting request
    if (!(fields >> advisory >> mode >> pid >> file) || file != wanted) continue;
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    std::getline(comm, name);
    return name.empty() ? pid : pid + " (" + name + ")";
  }
  return {};
}

std::optional<DirectoryLock> DirectoryLock::Take(const std::filesystem::path& directory,
                                                 std::string& error) {
  platform::UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    // Gone since the command line was checked, or never a directory: nothing is made.
    error = "cannot open the program directory " + directory.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && st.st_nlink == 0) {
    error = "the program directory " + directory.string() + " has been removed";
    return std::nullopt;
  }
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) break;  // a file system without locks: run unlocked
    const std::string holder = LockHolder(fd.get());
    error = "the program directory " + directory.string() + " is in use by another run" +
            (holder.empty() ? "" : " (process " + holder + ")") +
            "; one run at a time per directory";
    return std::nullopt;
  }
  // Under the lock no other run writes here: what a killed one left half-written goes now.
  platform::RemoveLeftTemporaryFilesBelow(fd.get());
  return DirectoryLock(std::move(fd));
}

}  // namespace sonotrace::host
