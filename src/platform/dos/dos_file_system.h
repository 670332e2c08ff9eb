// The DOS file services on the host file system. The program's current directory is a host
// directory; DOS paths ("patterns\patt007.wav", code page 866 bytes) map onto it with "/".
// Failures report DOS error numbers. A fault injector makes the Nth operation of a kind fail,
// or the Nth write come up short, so that every failure path of the program can be tested.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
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

// Faults to inject: operation kind and the 1-based count of that operation that fails.
struct DosFault {
  DosOperation operation = DosOperation::kCreate;
  uint32_t nth = 1;
  bool short_write = false;  // for kWrite: write half the bytes and report that count
};

class DosFileSystem {
 public:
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

  void InjectFault(const DosFault& fault);
  // How many operations of each kind have been performed (for fault sweeps).
  uint32_t OperationCount(DosOperation operation) const;
  // Closes every open handle, as DOS does when a program ends.
  void CloseAll();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sonotrace::platform
