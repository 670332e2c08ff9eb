/*
 * Looks up and reads .wav files below the program's directory, under checks and patterns, for
 * callers that give a pattern number and at most a file name. ReadCheckFile and ReadPatternFile go
 * down one folder at a time through FindEntry, which matches names against the parent's listing,
 * and end in ReadRegularFile, which tests the file it has opened. No state is kept between calls,
 * so each call sees the folders as they are then. What is not found comes back as nullopt or an
 * empty list.
 */
#include "host/integrations/web/catalogue_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace sonotrace::host::integrations {
namespace fs = std::filesystem;
namespace {

// A check file holds three seconds at 6144 samples a second; a pattern as much. Anything
// far larger is not one of them.
constexpr off_t kMaxServedBytes = 1 << 20;

// Changes A to Z only, whatever the locale; bytes of other letters have to match exactly.
char LowerLatin(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameDosName(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal reads as many characters from b
  // as a holds.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerLatin(x) == LowerLatin(y);
         });
}

// The entry of `folder` that DOS would open for `name`: the exact host name, else the first
// in byte order that matches without regard to Latin case. Only entries of `type` count, a
// link being none of them.
std::optional<fs::path> FindEntry(const fs::path& folder, std::string_view name,
                                  fs::file_type type) {
  std::error_code error;
  std::vector<std::string> matches;
  // A folder that cannot be opened gives an end iterator, so the loop does not run and the result
  // is nullopt.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string entry_name = entry.path().filename().string();
    if (!SameDosName(entry_name, name)) continue;
    // symlink_status describes the entry itself; status would follow a link and report its
    // target's type.
    if (entry.symlink_status(error).type() != type) continue;
    if (entry_name == name) return folder / entry_name;
    // Kept rather than returned, since the exact name may still come later in the listing.
    matches.push_back(entry_name);
  }
  if (matches.empty()) return std::nullopt;
  // The smallest name makes the choice independent of the listing's order: for "check007",
  // "CHECK007" wins over "Check007" because 'H' sorts before 'h'.
  return folder / *std::min_element(matches.begin(), matches.end());
}

// Pattern 7 gives checks/check007. Both steps accept real directories only, so a link in either
// place counts as absent.
std::optional<fs::path> CheckFolder(const fs::path& directory, int pattern) {
  if (pattern < 1 || pattern > 255) return std::nullopt;
  const std::optional<fs::path> checks = FindEntry(directory, "checks", fs::file_type::directory);
  if (!checks) return std::nullopt;
  char name[16];
  std::snprintf(name, sizeof name, "check%03d", pattern);
  return FindEntry(*checks, name, fs::file_type::directory);
}

std::optional<std::string> ReadRegularFile(const fs::path& path) {
  // O_NOFOLLOW refuses a link put in place after the listing, O_NONBLOCK keeps the open from
  // hanging on a FIFO, and O_CLOEXEC keeps the descriptor out of programs started meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat st {};
  // Type and size are asked of the open descriptor, not the path, so they describe the very file
  // that is read. A file of exactly kMaxServedBytes still passes.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxServedBytes) {
    std::string data(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t got = ::read(fd, data.data() + done, data.size() - done);
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    // A file that shrank after fstat or failed to read leaves done short and gives nullopt, never
    // a partial file. An empty file gives an empty string.
    if (done == data.size()) bytes = std::move(data);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

bool IsCheckFileName(std::string_view name) {
  constexpr std::string_view kExtension = ".wav";
  // With the four characters of ".wav", a name has 5 to 12: "01021941.wav" just fits and ".wav"
  // alone fails.
  if (name.size() <= kExtension.size() || name.size() > 8 + kExtension.size()) return false;
  if (!SameDosName(name.substr(name.size() - kExtension.size()), kExtension)) return false;
  const std::string_view stem = name.substr(0, name.size() - kExtension.size());
  // Neither '.' nor '/' is allowed in the stem, so a name cannot point to another folder.
  return std::all_of(stem.begin(), stem.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

std::vector<int> PatternsWithCheckFolders(const fs::path& directory) {
  std::vector<int> patterns;
  const std::optional<fs::path> checks = FindEntry(directory, "checks", fs::file_type::directory);
  if (!checks) return patterns;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(*checks, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != 8 || !SameDosName(name.substr(0, 5), "check")) continue;
    int pattern = 0;
    // A character that is not a digit makes the number so negative that later digits cannot bring
    // it back: "1a2" goes 1, -1000, -9998 and fails the range test below.
    for (const char c : name.substr(5))
      pattern = c >= '0' && c <= '9' ? pattern * 10 + (c - '0') : -1000;
    // Folders that differ only in case, such as CHECK007 and check007, give pattern 7 once.
    if (pattern >= 1 && pattern <= 255 &&
        std::find(patterns.begin(), patterns.end(), pattern) == patterns.end()) {
      patterns.push_back(pattern);
    }
  }
  std::sort(patterns.begin(), patterns.end());
  return patterns;
}

std::vector<CatalogueFile> ListCheckFiles(const fs::path& directory, int pattern) {
  std::vector<CatalogueFile> files;
  const std::optional<fs::path> folder = CheckFolder(directory, pattern);
  if (!folder) return files;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(*folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!IsCheckFileName(name) || entry.symlink_status(error).type() != fs::file_type::regular) {
      continue;
    }
    files.push_back({name, entry.last_write_time(error)});
  }
  // WebRecords hands new files to waiting coincidences in this order; the name settles equal
  // times, so the order is the same on each call.
  std::sort(files.begin(), files.end(), [](const CatalogueFile& a, const CatalogueFile& b) {
    return a.written != b.written ? a.written < b.written : a.name < b.name;
  });
  return files;
}

std::optional<std::string> ReadCheckFile(const fs::path& directory, int pattern,
                                         std::string_view name) {
  // The name is tested before any folder is read.
  if (!IsCheckFileName(name)) return std::nullopt;
  const std::optional<fs::path> folder = CheckFolder(directory, pattern);
  if (!folder) return std::nullopt;
  const std::optional<fs::path> file = FindEntry(*folder, name, fs::file_type::regular);
  if (!file) return std::nullopt;
  return ReadRegularFile(*file);
}

std::optional<std::string> ReadPatternFile(const fs::path& directory, int pattern) {
  if (pattern < 1 || pattern > 255) return std::nullopt;
  const std::optional<fs::path> patterns =
      FindEntry(directory, "patterns", fs::file_type::directory);
  if (!patterns) return std::nullopt;
  char name[16];
  std::snprintf(name, sizeof name, "patt%03d.wav", pattern);
  const std::optional<fs::path> file = FindEntry(*patterns, name, fs::file_type::regular);
  if (!file) return std::nullopt;
  return ReadRegularFile(*file);
}

}  // namespace sonotrace::host::integrations
