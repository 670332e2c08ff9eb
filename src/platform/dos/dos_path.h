// DOS paths on the host: "patterns\patt007.wav" below the program's current directory.
// Every component is looked up in the directory file descriptor of the one before it with
// O_NOFOLLOW, so no path can leave the current directory: not by a leading backslash, a
// drive letter, ".." above the top, nor a symbolic link (a link in the middle of a path is
// "path not found", a link at its end is seen as a link, never as its target).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/unique_fd.h"
#include "platform/pc.h"

namespace sonotrace::platform {

// Longest DOS path we accept, in bytes (DOS keeps 128 bytes for a path with its drive).
inline constexpr std::size_t kMaxDosPathBytes = 127;

enum class HostEntryType : uint8_t { kMissing, kFile, kDirectory, kSymbolicLink, kOther };

struct HostEntry {
  // The entry's name on the host; the asked name when there is no entry.
  std::string host_name;
  HostEntryType type = HostEntryType::kMissing;
  bool read_only = false;  // a file without its owner's write permission
  uint64_t links = 0;      // the host's link count (more than 1: a hard-linked file)
};

// The host directory that holds a path's last component, and that component's DOS name.
// `last` is empty when the path names the current directory itself.
struct ResolvedPath {
  UniqueFd directory;
  std::string last;
};

// Resolves every component but the last; each must be an existing directory (error 3
// otherwise, and for absolute paths, drive letters, names that are not 8.3, empty
// components and ".." above the current directory). "." and ".." are taken as DOS takes
// them; a path ending in one of them resolves to that directory's own entry.
DosResult<ResolvedPath> ResolveDosPath(int root_fd, std::string_view dos_path);

// As ResolveDosPath, but the last component is a find-first pattern, returned unchecked.
DosResult<ResolvedPath> ResolveDosPattern(int root_fd, std::string_view dos_pattern);

// The entry of a DOS name in a host directory: the exact name when it exists, otherwise the
// first name in byte order that equals it without regard to case.
HostEntry LookUpEntry(int directory_fd, std::string_view dos_name);

// The entry type of a host name, never following a symbolic link.
HostEntry StatEntry(int directory_fd, const std::string& host_name);

// Every name in a host directory but "." and "..", in byte order (the order DOS searches
// see, so that runs repeat exactly).
std::vector<std::string> ListDirectory(int directory_fd);

// Every name in a host directory but "." and "..", in the host's order, handed over as it is
// read: a search that keeps nothing of a large directory.
void ForEachName(int directory_fd, const std::function<void(std::string_view)>& visit);

}  // namespace sonotrace::platform
