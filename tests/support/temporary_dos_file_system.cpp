// TEMPORARY: a minimal DosFileSystem so that the machine's tests link before the real one
// (src/platform/dos) is merged. Delete this file when it is.
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "platform/dos/dos_file_system.h"

namespace sonotrace::platform {

// What the calls share. A handle is an index into files plus 5, and closing a file empties its
// slot without removing it, so the handles of the other files keep their meaning.
struct DosFileSystem::State {
  std::filesystem::path root;
  std::vector<std::FILE*> files;
  std::map<DosOperation, uint32_t> counts;
  // Names gathered by FindFirst and handed out one at a time from next_found. There is one listing
  // per object, so a new FindFirst drops whatever the previous one had left.
  std::vector<std::string> found;
  std::size_t next_found = 0;

  std::filesystem::path Host(std::string_view path) const {
    std::string text(path);
    for (char& c : text) {
      if (c == '\\') c = '/';
    }
    return root / text;
  }
  uint16_t Add(std::FILE* file) {
    files.push_back(file);
    // The size is taken after the push, so the first file gets 1 + 4 = 5. Handles 0 to 4 stay
    // unused, as DOS keeps them for its standard devices.
    return static_cast<uint16_t>(files.size() + 4);
  }
  std::FILE* Get(uint16_t handle) const {
    // The subtraction is unsigned: handle 5 gives index 0, while 0 to 4 wrap round to huge values
    // and fail the range check below.
    const std::size_t index = handle - 5u;
    return index < files.size() ? files[index] : nullptr;
  }
};

DosFileSystem::DosFileSystem(std::filesystem::path current_directory)
    : state_(std::make_unique<State>()) {
  state_->root = std::move(current_directory);
}

// The streams are plain FILE pointers that destroying the vector would not close, so they are
// closed while state_ still exists.
DosFileSystem::~DosFileSystem() { CloseAll(); }

DosStatus DosFileSystem::MakeDirectory(std::string_view path) {
  // Counted before the attempt, here and in the other calls, so failed calls count too.
  ++state_->counts[DosOperation::kMakeDirectory];
  std::error_code error;
  // create_directory also returns false when the directory is already there, so making it twice
  // gives kDosAccessDenied the second time.
  return {std::filesystem::create_directory(state_->Host(path), error) ? kDosNoError
                                                                       : kDosAccessDenied};
}

DosStatus DosFileSystem::RemoveDirectory(std::string_view path) {
  ++state_->counts[DosOperation::kRemoveDirectory];
  std::error_code error;
  // Checked first because remove would delete a plain file as well. A directory that still has
  // entries passes this check and then fails in remove with kDosAccessDenied.
  if (!std::filesystem::is_directory(state_->Host(path))) return {kDosPathNotFound};
  return {std::filesystem::remove(state_->Host(path), error) ? kDosNoError : kDosAccessDenied};
}

DosResult<uint16_t> DosFileSystem::CreateFile(std::string_view path, uint8_t) {
  ++state_->counts[DosOperation::kCreate];
  // This mode empties an existing file and allows both reading and writing.
  std::FILE* file = std::fopen(state_->Host(path).c_str(), "w+b");
  if (file == nullptr) return {kDosPathNotFound, 0};
  return {kDosNoError, state_->Add(file)};
}

DosResult<uint16_t> DosFileSystem::OpenFile(std::string_view path, DosOpenMode mode) {
  ++state_->counts[DosOperation::kOpen];
  // Neither mode creates a file, so a missing one fails here. Modes other than kRead all open for
  // reading and writing.
  std::FILE* file =
      std::fopen(state_->Host(path).c_str(), mode == DosOpenMode::kRead ? "rb" : "r+b");
  if (file == nullptr) return {kDosFileNotFound, 0};
  return {kDosNoError, state_->Add(file)};
}

DosResult<uint16_t> DosFileSystem::ReadFile(uint16_t handle, std::span<uint8_t> destination) {
  ++state_->counts[DosOperation::kRead];
  std::FILE* file = state_->Get(handle);
  if (file == nullptr) return {kDosInvalidHandle, 0};
  // Reaching the end of the file is not an error: with 10 bytes left, a request for 16 succeeds
  // with 10, and the next one with 0.
  return {kDosNoError,
          static_cast<uint16_t>(std::fread(destination.data(), 1, destination.size(), file))};
}

DosResult<uint16_t> DosFileSystem::WriteFile(uint16_t handle, std::span<const uint8_t> source) {
  ++state_->counts[DosOperation::kWrite];
  std::FILE* file = state_->Get(handle);
  if (file == nullptr) return {kDosInvalidHandle, 0};
  // A short write also returns kDosNoError, so the caller has to compare the count with the size
  // it asked for.
  return {kDosNoError, static_cast<uint16_t>(std::fwrite(source.data(), 1, source.size(), file))};
}

DosResult<uint32_t> DosFileSystem::SeekFile(uint16_t handle, int32_t offset, DosSeekOrigin origin) {
  ++state_->counts[DosOperation::kSeek];
  std::FILE* file = state_->Get(handle);
  if (file == nullptr) return {kDosInvalidHandle, 0};
  const int whence = origin == DosSeekOrigin::kStart ? SEEK_SET
                     : origin == DosSeekOrigin::kEnd ? SEEK_END
                                                     : SEEK_CUR;
  std::fseek(file, offset, whence);
  return {kDosNoError, static_cast<uint32_t>(std::ftell(file))};
}

DosStatus DosFileSystem::CloseFile(uint16_t handle) {
  ++state_->counts[DosOperation::kClose];
  std::FILE* file = state_->Get(handle);
  if (file == nullptr) return {kDosInvalidHandle};
  std::fclose(file);
  // Get has already proved the index in range. The null makes a second close return
  // kDosInvalidHandle and lets CloseAll pass over the slot.
  state_->files[handle - 5u] = nullptr;
  return {kDosNoError};
}

DosStatus DosFileSystem::DeleteFile(std::string_view path) {
  ++state_->counts[DosOperation::kDelete];
  std::error_code error;
  return {std::filesystem::remove(state_->Host(path), error) ? kDosNoError : kDosFileNotFound};
}

DosResult<std::string> DosFileSystem::FindFirst(std::string_view pattern, uint8_t) {
  ++state_->counts[DosOperation::kFindFirst];
  state_->found.clear();
  state_->next_found = 0;
  const std::filesystem::path directory = state_->Host(pattern).parent_path();
  std::error_code error;
  // A directory that cannot be opened gives an empty range instead of an exception, and so ends as
  // kDosNoMoreFiles.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (entry.is_regular_file()) state_->found.push_back(entry.path().filename().string());
  }
  if (state_->found.empty()) return {kDosNoMoreFiles, {}};
  return {kDosNoError, state_->found[state_->next_found++]};
}

DosResult<std::string> DosFileSystem::FindNext() {
  ++state_->counts[DosOperation::kFindNext];
  if (state_->next_found >= state_->found.size()) return {kDosNoMoreFiles, {}};
  return {kDosNoError, state_->found[state_->next_found++]};
}

void DosFileSystem::InjectFault(const DosFault&) {}

uint32_t DosFileSystem::OperationCount(DosOperation operation) const {
  auto it = state_->counts.find(operation);
  // An operation that was not called has no entry, which reads as 0.
  return it == state_->counts.end() ? 0 : it->second;
}

void DosFileSystem::CloseAll() {
  // The loop variable is a reference so that the slot itself becomes null, which makes a repeated
  // CloseAll harmless.
  for (std::FILE*& file : state_->files) {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
  }
}

}  // namespace sonotrace::platform
