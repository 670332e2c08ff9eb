#include "platform/dos/dos_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/dos/dos_name.h"

namespace sonotrace::platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The directories walked so far: fds_[0] is the current directory, names_[i] the host name
// of directory i inside directory i - 1.
class Walk {
 public:
  explicit Walk(int root_fd) {
    // A duplicate, because the walk closes or gives away its descriptors while root_fd stays the
    // caller's.
    fds_.emplace_back(::fcntl(root_fd, F_DUPFD_CLOEXEC, 0));
    names_.emplace_back();
  }
  bool ok() const { return fds_.front().valid(); }

  uint16_t Descend(std::string_view component) {
    if (component == ".") return kDosNoError;
    if (component == "..") {
      if (fds_.size() == 1) return kDosPathNotFound;  // would leave the current directory
      // Going up returns to the descriptor already held instead of opening "..", so a directory
      // moved on the host meanwhile cannot lead the walk elsewhere. Both vectors must shrink and
      // grow together.
      fds_.pop_back();
      names_.pop_back();
      return kDosNoError;
    }
    if (!IsValidDosName(component)) return kDosPathNotFound;
    HostEntry entry = LookUpEntry(fds_.back().get(), component);
    if (entry.type != HostEntryType::kDirectory) return kDosPathNotFound;
    // The entry may have been replaced since the look-up, so the flags make the open itself refuse
    // a link or a non-directory.
    UniqueFd fd(::openat(fds_.back().get(), entry.host_name.c_str(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return kDosPathNotFound;
    fds_.push_back(std::move(fd));
    // The host's spelling is kept, not the asked one, because AsTarget hands it out as the name of
    // an existing entry.
    names_.push_back(std::move(entry.host_name));
    return kDosNoError;
  }

  // The walked directory as a path's target: its parent and its name.
  ResolvedPath AsTarget() {
    ResolvedPath result;
    // Back at the top there is no parent to name, so `last` stays empty: "a\.." ends here.
    if (fds_.size() == 1) {
      result.directory = std::move(fds_.back());
      return result;
    }
    result.last = names_.back();
    // For "a\b\.." the walk holds the current directory and "a", so the result is the current
    // directory with `last` "a". The descriptor is moved out, which leaves the walk unfit for
    // further use.
    result.directory = std::move(fds_[fds_.size() - 2]);
    return result;
  }
  ResolvedPath AsDirectory(std::string last) {
    ResolvedPath result;
    result.directory = std::move(fds_.back());
    result.last = std::move(last);
    return result;
  }

 private:
  std::vector<UniqueFd> fds_;
  std::vector<std::string> names_;
};

// Splits at separators; nothing when a component is empty or the path is not relative.
bool SplitComponents(std::string_view path, std::vector<std::string_view>& components) {
  if (path.empty() || path.size() > kMaxDosPathBytes) return false;
  // A colon is refused anywhere in the path, not just after a drive letter.
  if (IsSeparator(path.front()) || path.find(':') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (true) {
    const auto it =
        std::find_if(path.begin() + static_cast<std::ptrdiff_t>(start), path.end(), IsSeparator);
    const std::size_t end = static_cast<std::size_t>(it - path.begin());
    // Catches doubled separators and a trailing one: in "a\" the second component starts at the
    // end of the path and is empty.
    if (end == start) return false;
    components.push_back(path.substr(start, end - start));
    if (it == path.end()) return true;
    start = end + 1;
  }
}

}  // namespace

DosResult<ResolvedPath> ResolveDosPath(int root_fd, std::string_view dos_path) {
  std::vector<std::string_view> components;
  if (!SplitComponents(dos_path, components)) return {kDosPathNotFound, {}};
  Walk walk(root_fd);
  if (!walk.ok()) return {kDosPathNotFound, {}};
  // Stops before the last component; SplitComponents has ensured that there is at least one.
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    if (const uint16_t error = walk.Descend(components[i]); error != kDosNoError) {
      return {error, {}};
    }
  }
  const std::string_view last = components.back();
  if (last == "." || last == "..") {
    if (const uint16_t error = walk.Descend(last); error != kDosNoError) return {error, {}};
    return {kDosNoError, walk.AsTarget()};
  }
  // Only the form of the name is checked here; whether it exists is for the caller to find out.
  if (!IsValidDosName(last)) return {kDosPathNotFound, {}};
  return {kDosNoError, walk.AsDirectory(std::string(last))};
}

DosResult<ResolvedPath> ResolveDosPattern(int root_fd, std::string_view dos_pattern) {
  if (dos_pattern.empty() || dos_pattern.size() > kMaxDosPathBytes) return {kDosPathNotFound, {}};
  const auto last_separator =
      std::find_if(dos_pattern.rbegin(), dos_pattern.rend(), IsSeparator).base();
  // The index just after the last separator, or 0 without one. "patterns\*.wav" gives 9: the
  // directory is the first 8 characters and the pattern is "*.wav".
  const std::size_t split = static_cast<std::size_t>(last_separator - dos_pattern.begin());
  const std::string_view directory = dos_pattern.substr(0, split == 0 ? 0 : split - 1);
  const std::string_view pattern = dos_pattern.substr(split);
  // A leading separator needs its own test: "\a.wav" leaves an empty directory part, which would
  // otherwise pass for the current directory.
  if (pattern.empty() || IsSeparator(dos_pattern.front()) ||
      dos_pattern.find(':') != std::string_view::npos) {
    return {kDosPathNotFound, {}};
  }
  std::vector<std::string_view> components;
  if (!directory.empty() && !SplitComponents(directory, components)) {
    return {kDosPathNotFound, {}};
  }
  Walk walk(root_fd);
  if (!walk.ok()) return {kDosPathNotFound, {}};
  for (const std::string_view component : components) {
    if (const uint16_t error = walk.Descend(component); error != kDosNoError) return {error, {}};
  }
  return {kDosNoError, walk.AsDirectory(std::string(pattern))};
}

HostEntry StatEntry(int directory_fd, const std::string& host_name) {
  HostEntry entry;
  entry.host_name = host_name;
  struct stat st {};
  // Any failure of the call, not only a missing name, is reported as kMissing.
  if (::fstatat(directory_fd, host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return entry;
  if (S_ISLNK(st.st_mode)) {
    entry.type = HostEntryType::kSymbolicLink;
  } else if (S_ISDIR(st.st_mode)) {
    entry.type = HostEntryType::kDirectory;
  } else if (S_ISREG(st.st_mode)) {
    entry.type = HostEntryType::kFile;
    entry.read_only = (st.st_mode & S_IWUSR) == 0;
    entry.links = st.st_nlink;
  } else {
    entry.type = HostEntryType::kOther;
  }
  return entry;
}

namespace {

std::string DosUpperCaseName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = DosUpperCase(c);
  return upper;
}

// The case-insensitive index of the directory looked up last: each name in DOS upper case
// to the first host name in byte order that has it. A program that probes 255 pattern names
// in a directory of 100,000 other files lists it a few times instead of 255 times. The index
// is used only while the directory's change time is over a second old: any change after the
// listing (by this process or another) then gives the directory a newer time. It is made
// only at the fourth miss in the same settled directory: a single probe (a check file's
// name, once a coincidence) searches the listing as it is read and keeps nothing, so memory
// does not grow with a check directory that fills for ever.
struct ListingIndex {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t changed = 0;
  int misses = 0;
  bool built = false;
  std::unordered_map<std::string, std::string> names;
};

constexpr int64_t kSettledNanos = 1'000'000'000;
constexpr int kMissesBeforeIndex = 4;

int64_t Nanos(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

const std::unordered_map<std::string, std::string>* SettledIndex(int directory_fd) {
  thread_local ListingIndex index;
  struct stat st {};
  if (::fstat(directory_fd, &st) != 0) return nullptr;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const int64_t changed = std::max(Nanos(st.st_mtim), Nanos(st.st_ctim));
  if (Nanos(now) - changed < kSettledNanos) return nullptr;
  const bool same =
      index.device == st.st_dev && index.inode == st.st_ino && index.changed == changed;
  if (!same) {
    index = ListingIndex{};  // frees the names of the directory indexed before
    index.device = st.st_dev;
    index.inode = st.st_ino;
    index.changed = changed;
  }
  if (!index.built && ++index.misses < kMissesBeforeIndex) return nullptr;
  if (!index.built) {
    for (std::string& name : ListDirectory(directory_fd)) {
      index.names.try_emplace(DosUpperCaseName(name), std::move(name));  // sorted: first wins
    }
    index.built = true;
  }
  return &index.names;
}

// The first host name in byte order that DOS takes for `dos_name`, found while the listing is
// read, without keeping it.
std::optional<std::string> FirstMatchingName(int directory_fd, std::string_view dos_name) {
  std::optional<std::string> first;
  ForEachName(directory_fd, [&](std::string_view name) {
    if (SameDosName(name, dos_name) && (!first || name < *first)) first = std::string(name);
  });
  return first;
}

}  // namespace

HostEntry LookUpEntry(int directory_fd, std::string_view dos_name) {
  HostEntry exact = StatEntry(directory_fd, std::string(dos_name));
  if (exact.type != HostEntryType::kMissing) return exact;
  if (const auto* index = SettledIndex(directory_fd)) {
    const auto found = index->find(DosUpperCaseName(dos_name));
    return found == index->end() ? exact : StatEntry(directory_fd, found->second);
  }
  if (const std::optional<std::string> name = FirstMatchingName(directory_fd, dos_name)) {
    return StatEntry(directory_fd, *name);
  }
  return exact;
}

void ForEachName(int directory_fd, const std::function<void(std::string_view)>& visit) {
  const int fd = ::openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
  if (!dir) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") visit(name);
  }
}

std::vector<std::string> ListDirectory(int directory_fd) {
  std::vector<std::string> names;
  ForEachName(directory_fd, [&names](std::string_view name) { names.emplace_back(name); });
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace sonotrace::platform
