/*
 * Names files that are still being written and clears away those whose writer has died.
 * TemporaryFileName puts the process id into each name, and TemporaryFileWriter reads it back, so
 * the name alone tells whose file it is. Removal asks the system whether that process still exists
 * and deletes only if it does not. The walk below the program directory applies this folder by
 * folder, following the fixed layout.
 */
#include "platform/dos/temporary_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/dos/dos_path.h"
#include "platform/dos/unique_fd.h"

namespace sonotrace::platform {
namespace {

constexpr std::string_view kPrefix = ".sonotrace-";
constexpr std::string_view kSuffix = ".part";

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Whether the process is gone: kill(pid, 0) tells without sending anything. A process of
// another user (EPERM) is alive.
bool ProcessIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The folders the program writes in: its directory, "patterns" and "checks" in it, and the
// check directories "checkNNN" in "checks" (names compared as DOS compares them).
enum class Folder { kProgram, kPatterns, kChecks, kCheckDirectory };

std::string Lower(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

// Patterns and check directories have no case here, which ends the recursion of RemoveBelow.
std::optional<Folder> FolderBelow(Folder folder, std::string_view name) {
  const std::string lower = Lower(name);
  if (folder == Folder::kProgram && lower == "patterns") return Folder::kPatterns;
  if (folder == Folder::kProgram && lower == "checks") return Folder::kChecks;
  if (folder == Folder::kChecks && lower.starts_with("check")) return Folder::kCheckDirectory;
  return std::nullopt;
}

int RemoveBelow(int directory_fd, Folder folder) {
  int removed = RemoveLeftTemporaryFiles(directory_fd);
  if (folder != Folder::kProgram && folder != Folder::kChecks) return removed;
  // The names are gathered first, so the listing's own descriptor is closed before the walk goes
  // deeper.
  std::vector<std::pair<std::string, Folder>> folders;
  ForEachName(directory_fd, [&](std::string_view name) {
    if (const std::optional<Folder> below = FolderBelow(folder, name)) {
      folders.emplace_back(name, *below);
    }
  });
  for (const auto& [name, below] : folders) {
    // A link or a plain file with a folder's name fails to open here and is passed over.
    UniqueFd fd(::openat(directory_fd, name.c_str(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.valid()) removed += RemoveBelow(fd.get(), below);
  }
  return removed;
}

}  // namespace

std::string TemporaryFileName() {
  // Atomic, so threads writing at once get different numbers; process 412 starts with
  // ".sonotrace-412-1.part".
  static std::atomic<uint64_t> counter{0};
  return std::string(kPrefix) + std::to_string(::getpid()) + "-" + std::to_string(++counter) +
         std::string(kSuffix);
}

std::optional<pid_t> TemporaryFileWriter(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  name.remove_suffix(kSuffix.size());
  // ".sonotrace-412-7.part" is now "412-7" and yields 412; a second dash would land in the number
  // and fail the digit check.
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view pid_text = name.substr(0, dash);
  if (!AllDigits(pid_text) || !AllDigits(name.substr(dash + 1))) return std::nullopt;
  pid_t pid = 0;
  const auto [end, error] =
      std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
  // An id too large for pid_t ends here, and so does 0, which kill would take as the caller's
  // whole process group.
  if (error != std::errc() || end != pid_text.data() + pid_text.size() || pid <= 0) {
    return std::nullopt;
  }
  return pid;
}

int RemoveLeftTemporaryFiles(int directory_fd) {
  // Only the candidates are kept from the listing: a check directory may hold many files.
  std::vector<std::string> candidates;
  ForEachName(directory_fd, [&candidates](std::string_view name) {
    if (TemporaryFileWriter(name)) candidates.emplace_back(name);
  });
  int removed = 0;
  for (const std::string& name : candidates) {
    const std::optional<pid_t> writer = TemporaryFileWriter(name);
    // This process may still be writing its own files, so they stay.
    if (!writer || *writer == ::getpid() || !ProcessIsGone(*writer)) continue;
    struct stat st {};
    if (::fstatat(directory_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
      continue;
    }
    // A file that cannot be deleted is left uncounted and the loop goes on.
    if (::unlinkat(directory_fd, name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

int RemoveLeftTemporaryFilesBelow(int program_directory_fd) {
  // Starting at kProgram limits the walk to three levels.
  return RemoveBelow(program_directory_fd, Folder::kProgram);
}

}  // namespace sonotrace::platform
