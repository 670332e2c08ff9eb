// The DOS file services on the host file system. The program's current directory is a host
// directory; DOS paths ("patterns\patt007.wav", code page 866 bytes) map onto it with "/".
// Failures report DOS error numbers. A fault injector makes the Nth operation of a kind fail,
// or the Nth write come up short, so that every failure path of the program can be tested.
// The rules (names, links, hidden files, which error when) are in README.md beside this file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/pc.h"

namespace sonotrace::platform {

enum class DosOperation : uint8_t {
  kCreate,
  kOpen,
  kRead,
  kWrite,
  kSeek,
  kClose,
  kDelete,
  kMakeDirectory,
  kRemoveDirectory,
  kFindFirst,
  kFindNext,
};
inline constexpr std::size_t kDosOperationKinds = 11;

// File handles: 0 to 4 belong to the standard devices, files get the lowest free one from 5.
// The table holds 15, as DOS's default of 20 handles per program leaves.
inline constexpr uint16_t kFirstFileHandle = 5;
inline constexpr std::size_t kFileHandleCount = 15;

// DOS's "seek error": a move of the file pointer before the start of the file or past 4 GiB,
// and the injected seek fault.
inline constexpr uint16_t kDosSeekError = 25;

// Faults to inject: operation kind and the 1-based count of that operation that fails.
struct DosFault {
  DosOperation operation = DosOperation::kCreate;
  uint32_t nth = 1;
  bool short_write = false;  // for kWrite: write half the bytes and report that count
};

class DosFileSystem {
 public:
  // Throws std::system_error when the directory cannot be opened.
  explicit DosFileSystem(std::filesystem::path current_directory);
  ~DosFileSystem();
  DosFileSystem(const DosFileSystem&) = delete;
  DosFileSystem& operator=(const DosFileSystem&) = delete;

  DosStatus MakeDirectory(std::string_view path);
  DosStatus RemoveDirectory(std::string_view path);
  DosResult<uint16_t> CreateFile(std::string_view path, uint8_t attributes);
  DosResult<uint16_t> OpenFile(std::string_view path, DosOpenMode mode);
  DosResult<uint16_t> ReadFile(uint16_t handle, std::span<uint8_t> destination);
  DosResult<uint16_t> WriteFile(uint16_t handle, std::span<const uint8_t> source);
  DosResult<uint32_t> SeekFile(uint16_t handle, int32_t offset, DosSeekOrigin origin);
  DosStatus CloseFile(uint16_t handle);
  DosStatus DeleteFile(std::string_view path);
  DosResult<std::string> FindFirst(std::string_view pattern, uint8_t attributes);
  DosResult<std::string> FindNext();

  // Operations are counted from construction, every call of a kind, failed ones too; the
  // fault fires on call number `nth` of its kind. Several faults may be armed at once.
  void InjectFault(const DosFault& fault);
  // How many operations of each kind have been performed (for fault sweeps).
  uint32_t OperationCount(DosOperation operation) const;
  // Closes every open handle and ends a search, as DOS does when a program ends.
  void CloseAll();

  // Handles in use (a program that forgets to close shows here).
  std::size_t OpenHandleCount() const;
  const std::filesystem::path& CurrentDirectory() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sonotrace::platform
