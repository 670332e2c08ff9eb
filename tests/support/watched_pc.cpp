/*
 * Passes DOS file calls on to ForwardingPc and, once the outcome is known, reports them through
 * Noted to the test's hook. Handle calls carry only a number, so creating and opening a file store
 * its path under the new handle, and later calls look it up there. An entry outlives the close and
 * is overwritten when the same number is given out again.
 */
#include "support/watched_pc.h"

namespace sonotrace::test_support {

using platform::DosOperation;

// A handle that was not obtained through this object gives an empty path, not an error.
std::string WatchedPc::PathOf(uint16_t handle) const {
  const auto found = handle_paths_.find(handle);
  return found == handle_paths_.end() ? std::string() : found->second;
}

platform::DosResult<uint16_t> WatchedPc::CreateFile(std::string_view path, uint8_t attributes) {
  // Runs before the file is created or emptied, so the test can still see or change what was
  // there.
  if (on_create_file) on_create_file(path);
  const auto result = ForwardingPc::CreateFile(path, attributes);
  // Stored only on success, since a failed call has no handle to file the path under, and stored
  // before Noted so that the hook already finds it in place.
  if (result.ok()) handle_paths_[result.value] = std::string(path);
  Noted(DosOperation::kCreate, path, !result.ok());
  return result;
}

platform::DosStatus WatchedPc::MakeDirectory(std::string_view path) {
  const platform::DosStatus status = ForwardingPc::MakeDirectory(path);
  Noted(DosOperation::kMakeDirectory, path, !status.ok());
  return status;
}

platform::DosStatus WatchedPc::RemoveDirectory(std::string_view path) {
  const platform::DosStatus status = ForwardingPc::RemoveDirectory(path);
  Noted(DosOperation::kRemoveDirectory, path, !status.ok());
  return status;
}

platform::DosResult<uint16_t> WatchedPc::OpenFile(std::string_view path,
                                                  platform::DosOpenMode mode) {
  const auto result = ForwardingPc::OpenFile(path, mode);
  if (result.ok()) handle_paths_[result.value] = std::string(path);
  Noted(DosOperation::kOpen, path, !result.ok());
  return result;
}

platform::DosResult<uint16_t> WatchedPc::ReadFile(uint16_t handle, std::span<uint8_t> destination) {
  const auto result = ForwardingPc::ReadFile(handle, destination);
  // The path is a temporary string that lives until Noted returns, so a hook that wants to keep it
  // must copy it.
  Noted(DosOperation::kRead, PathOf(handle), !result.ok());
  return result;
}

platform::DosResult<uint16_t> WatchedPc::WriteFile(uint16_t handle,
                                                   std::span<const uint8_t> source) {
  const auto result = ForwardingPc::WriteFile(handle, source);
  // A full disk can give a successful status with a smaller count: 100 bytes written out of 512 is
  // reported as failed here, while the caller still gets the result unchanged.
  Noted(DosOperation::kWrite, PathOf(handle), !result.ok() || result.value != source.size());
  return result;
}

platform::DosResult<uint32_t> WatchedPc::SeekFile(uint16_t handle, int32_t offset,
                                                  platform::DosSeekOrigin origin) {
  const auto result = ForwardingPc::SeekFile(handle, offset, origin);
  Noted(DosOperation::kSeek, PathOf(handle), !result.ok());
  return result;
}

platform::DosStatus WatchedPc::CloseFile(uint16_t handle) {
  const std::string path = PathOf(handle);
  const platform::DosStatus status = ForwardingPc::CloseFile(handle);
  Noted(DosOperation::kClose, path, !status.ok());
  return status;
}

platform::DosStatus WatchedPc::DeleteFile(std::string_view path) {
  const platform::DosStatus status = ForwardingPc::DeleteFile(path);
  Noted(DosOperation::kDelete, path, !status.ok());
  return status;
}

platform::DosResult<std::string> WatchedPc::FindFirst(std::string_view pattern,
                                                      uint8_t attributes) {
  // Not const, unlike the results above, so that the string inside can be moved to the caller.
  auto result = ForwardingPc::FindFirst(pattern, attributes);
  Noted(DosOperation::kFindFirst, pattern, !result.ok());
  return result;
}

platform::DosResult<std::string> WatchedPc::FindNext() {
  auto result = ForwardingPc::FindNext();
  Noted(DosOperation::kFindNext, "", !result.ok());
  return result;
}

}  // namespace sonotrace::test_support
