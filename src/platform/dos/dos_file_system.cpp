#include "platform/dos/dos_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/dos/dos_name.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/temporary_files.h"
#include "platform/dos/unique_fd.h"

namespace sonotrace::platform {
namespace {

// A DOS transfer count is 16 bits (register CX).
constexpr std::size_t kMaxTransferBytes = 0xFFFF;
// DOS file positions are 32 bits.
constexpr int64_t kMaxFilePosition = 0xFFFF'FFFF;
// The volume-label attribute: no file can be created with it.
constexpr uint8_t kAttrVolumeLabel = 0x08;
// Host permissions of new files; the umask applies. DOS's read-only attribute drops write.
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kNewReadOnlyFileMode = 0444;
constexpr mode_t kNewDirectoryMode = 0777;

// A file the program created: written as an unnamed (or hidden temporary) file in its
// directory and given its name at close, over whatever held the name before. So a created
// file appears only complete, a failed or interrupted one leaves nothing, and a create never
// writes through a hard link into another copy of the old file.
struct PendingFile {
  UniqueFd directory;
  std::string name;       // the host name it gets at close
  std::string temporary;  // the hidden name it has meanwhile; empty for an unnamed file
  bool failed = false;    // a write failed or came up short: the file is never published
};

struct OpenHandle {
  UniqueFd fd;
  DosOpenMode mode = DosOpenMode::kRead;
  std::optional<PendingFile> pending;
};

bool CanRead(DosOpenMode mode) { return mode != DosOpenMode::kWrite; }
bool CanWrite(DosOpenMode mode) { return mode != DosOpenMode::kRead; }

int OpenFlags(DosOpenMode mode) {
  switch (mode) {
    case DosOpenMode::kRead:
      return O_RDONLY;
    case DosOpenMode::kWrite:
      return O_WRONLY;
    case DosOpenMode::kReadWrite:
      return O_RDWR;
  }
  return O_RDONLY;
}

bool IsValidMode(DosOpenMode mode) {
  return mode == DosOpenMode::kRead || mode == DosOpenMode::kWrite ||
         mode == DosOpenMode::kReadWrite;
}

// Host errors of creating or opening a file as DOS reports them.
uint16_t OpenError(int host_errno) {
  switch (host_errno) {
    case ENOENT:
    case ENOTDIR:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    default:
      return kDosAccessDenied;  // a directory, a link, write protection, a full disk
  }
}

// A host descriptor opened without blocking (so that a FIFO cannot hang the machine) that
// must turn out to be a regular file; then blocking again.
bool FinishOpen(const UniqueFd& fd) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int flags = ::fcntl(fd.get(), F_GETFL);
  return flags >= 0 && ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// The new file, unnamed where the host file system allows it (nothing is left behind even
// when the process is killed), otherwise under a hidden temporary name.
UniqueFd CreateUnpublished(int directory, mode_t mode, std::string& temporary) {
  UniqueFd fd(::openat(directory, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, mode));
  if (fd.valid()) {
    temporary.clear();
    return fd;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fd;
  temporary = TemporaryFileName();
  return UniqueFd(::openat(directory, temporary.c_str(),
                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
}

// Removes what a file that is not to be published left on the disk.
void Discard(const PendingFile& pending) {
  if (!pending.temporary.empty()) ::unlinkat(pending.directory.get(), pending.temporary.c_str(), 0);
}

// Gives a written file its name, replacing the old entry in one rename. False when the
// host refused (the file is then discarded).
// Links an unnamed file under `name`; false when the name is taken or the host refuses.
bool LinkUnnamed(int fd, int directory, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
         (errno != EEXIST && ::linkat(fd, "", directory, name.c_str(), AT_EMPTY_PATH) == 0);
}

bool Publish(int fd, PendingFile& pending) {
  const int directory = pending.directory.get();
  if (pending.temporary.empty()) {
    // A new name is linked at once, so a process killed here leaves nothing half-named; only
    // a replacement goes through a temporary name and a rename over the old entry.
    if (LinkUnnamed(fd, directory, pending.name)) return true;
    const std::string temporary = TemporaryFileName();
    if (!LinkUnnamed(fd, directory, temporary)) return false;
    pending.temporary = temporary;
  }
  if (::renameat(directory, pending.temporary.c_str(), directory, pending.name.c_str()) != 0) {
    return false;
  }
  pending.temporary.clear();
  return true;
}

}  // namespace

struct DosFileSystem::State {
  std::filesystem::path current_directory;
  UniqueFd root;
  std::array<std::optional<OpenHandle>, kFileHandleCount> handles{};
  // The names a search found, in byte order, and the next one to hand out.
  std::vector<std::string> found;
  std::size_t next_found = 0;
  std::vector<DosFault> faults;
  std::array<uint32_t, kDosOperationKinds> counts{};

  // Counts one call of a kind and gives its number.
  uint32_t Count(DosOperation operation) { return ++counts[static_cast<std::size_t>(operation)]; }
  const DosFault* FaultAt(DosOperation operation, uint32_t number) const {
    for (const DosFault& fault : faults) {
      if (fault.operation == operation && fault.nth == number) return &fault;
    }
    return nullptr;
  }
  // Counts a call and tells whether it is to fail.
  const DosFault* CountAndCheck(DosOperation operation) {
    return FaultAt(operation, Count(operation));
  }

  OpenHandle* Find(uint16_t handle) {
    if (handle < kFirstFileHandle || handle >= kFirstFileHandle + kFileHandleCount) {
      return nullptr;
    }
    auto& slot = handles[handle - kFirstFileHandle];
    return slot ? &*slot : nullptr;
  }
  std::optional<uint16_t> FreeHandle() const {
    for (std::size_t i = 0; i < handles.size(); ++i) {
      if (!handles[i]) return static_cast<uint16_t>(kFirstFileHandle + i);
    }
    return std::nullopt;
  }
  uint16_t Store(uint16_t handle, UniqueFd fd, DosOpenMode mode,
                 std::optional<PendingFile> pending = std::nullopt) {
    handles[handle - kFirstFileHandle] = OpenHandle{std::move(fd), mode, std::move(pending)};
    return handle;
  }
  // Frees a handle; a created file that was never closed is discarded.
  void Drop(std::optional<OpenHandle>& slot) {
    if (slot && slot->pending) Discard(*slot->pending);
    slot.reset();
  }
};

DosFileSystem::DosFileSystem(std::filesystem::path current_directory)
    : state_(std::make_unique<State>()) {
  state_->current_directory = std::move(current_directory);
  state_->root =
      UniqueFd(::open(state_->current_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!state_->root.valid()) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot open directory " + state_->current_directory.string());
  }
}

DosFileSystem::~DosFileSystem() {
  for (auto& slot : state_->handles) state_->Drop(slot);
}

DosStatus DosFileSystem::MakeDirectory(std::string_view path) {
  if (state_->CountAndCheck(DosOperation::kMakeDirectory)) return {kDosAccessDenied};
  DosResult<ResolvedPath> resolved = ResolveDosPath(state_->root.get(), path);
  if (!resolved.ok()) return {resolved.error};
  const ResolvedPath& target = resolved.value;
  if (target.last.empty()) return {kDosAccessDenied};  // the current directory exists
  if (LookUpEntry(target.directory.get(), target.last).type != HostEntryType::kMissing) {
    return {kDosAccessDenied};
  }
  if (::mkdirat(target.directory.get(), target.last.c_str(), kNewDirectoryMode) != 0) {
    return {errno == ENOENT ? static_cast<uint16_t>(kDosPathNotFound)
                            : static_cast<uint16_t>(kDosAccessDenied)};
  }
  return {};
}

DosStatus DosFileSystem::RemoveDirectory(std::string_view path) {
  if (state_->CountAndCheck(DosOperation::kRemoveDirectory)) return {kDosAccessDenied};
  DosResult<ResolvedPath> resolved = ResolveDosPath(state_->root.get(), path);
  if (!resolved.ok()) return {resolved.error};
  const ResolvedPath& target = resolved.value;
  if (target.last.empty()) return {kDosCurrentDirectory};
  const HostEntry entry = LookUpEntry(target.directory.get(), target.last);
  if (entry.type == HostEntryType::kMissing) return {kDosPathNotFound};
  if (entry.type != HostEntryType::kDirectory) return {kDosAccessDenied};
  if (::unlinkat(target.directory.get(), entry.host_name.c_str(), AT_REMOVEDIR) == 0) return {};
  // Files a killed run left half-written are no contents of the directory.
  const int refused = errno;
  if (refused == ENOTEMPTY || refused == EEXIST) {
    UniqueFd inside(::openat(target.directory.get(), entry.host_name.c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (inside.valid() && RemoveLeftTemporaryFiles(inside.get()) > 0 &&
        ::unlinkat(target.directory.get(), entry.host_name.c_str(), AT_REMOVEDIR) == 0) {
      return {};
    }
  }
  return {refused == ENOENT ? static_cast<uint16_t>(kDosPathNotFound)
                            : static_cast<uint16_t>(kDosAccessDenied)};  // not empty
}

DosResult<uint16_t> DosFileSystem::CreateFile(std::string_view path, uint8_t attributes) {
  if (state_->CountAndCheck(DosOperation::kCreate)) return {kDosAccessDenied, 0};
  if ((attributes & (kAttrDirectory | kAttrVolumeLabel)) != 0) return {kDosAccessDenied, 0};
  DosResult<ResolvedPath> resolved = ResolveDosPath(state_->root.get(), path);
  if (!resolved.ok()) return {resolved.error, 0};
  const ResolvedPath& target = resolved.value;
  if (target.last.empty()) return {kDosAccessDenied, 0};
  const HostEntry entry = LookUpEntry(target.directory.get(), target.last);
  if (entry.type != HostEntryType::kMissing &&
      (entry.type != HostEntryType::kFile || entry.read_only)) {
    return {kDosAccessDenied, 0};
  }
  // Checked before the file is touched: a full table must not truncate anything.
  const std::optional<uint16_t> handle = state_->FreeHandle();
  if (!handle) return {kDosTooManyOpenFiles, 0};
  const mode_t mode = (attributes & kAttrReadOnly) != 0 ? kNewReadOnlyFileMode : kNewFileMode;
  PendingFile pending;
  UniqueFd fd = CreateUnpublished(target.directory.get(), mode, pending.temporary);
  if (!fd.valid()) return {OpenError(errno), 0};
  pending.name = entry.host_name;
  pending.directory = UniqueFd(::fcntl(target.directory.get(), F_DUPFD_CLOEXEC, 0));
  if (!pending.directory.valid()) {
    if (!pending.temporary.empty()) {
      ::unlinkat(target.directory.get(), pending.temporary.c_str(), 0);
    }
    return {kDosTooManyOpenFiles, 0};
  }
  return {kDosNoError,
          state_->Store(*handle, std::move(fd), DosOpenMode::kReadWrite, std::move(pending))};
}

DosResult<uint16_t> DosFileSystem::OpenFile(std::string_view path, DosOpenMode mode) {
  if (state_->CountAndCheck(DosOperation::kOpen)) return {kDosAccessDenied, 0};
  if (!IsValidMode(mode)) return {kDosInvalidFunction, 0};
  DosResult<ResolvedPath> resolved = ResolveDosPath(state_->root.get(), path);
  if (!resolved.ok()) return {resolved.error, 0};
  const ResolvedPath& target = resolved.value;
  if (target.last.empty()) return {kDosAccessDenied, 0};
  const HostEntry entry = LookUpEntry(target.directory.get(), target.last);
  if (entry.type == HostEntryType::kMissing) return {kDosFileNotFound, 0};
  if (entry.type != HostEntryType::kFile) return {kDosAccessDenied, 0};
  if (entry.read_only && CanWrite(mode)) return {kDosAccessDenied, 0};
  // A file with other names (a hard link) would change under all of them, outside this
  // directory too: it is not written.
  if (CanWrite(mode) && entry.links > 1) return {kDosAccessDenied, 0};
  const std::optional<uint16_t> handle = state_->FreeHandle();
  if (!handle) return {kDosTooManyOpenFiles, 0};
  UniqueFd fd(::openat(target.directory.get(), entry.host_name.c_str(),
                       OpenFlags(mode) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return {errno == ENOENT ? uint16_t{kDosFileNotFound} : OpenError(errno), 0};
  if (!FinishOpen(fd)) return {kDosAccessDenied, 0};
  // Checked again on the open file: a link made between the look-up and the open.
  struct stat st {};
  if (CanWrite(mode) && (::fstat(fd.get(), &st) != 0 || st.st_nlink > 1)) {
    return {kDosAccessDenied, 0};
  }
  return {kDosNoError, state_->Store(*handle, std::move(fd), mode)};
}

DosResult<uint16_t> DosFileSystem::ReadFile(uint16_t handle, std::span<uint8_t> destination) {
  const uint32_t number = state_->Count(DosOperation::kRead);
  OpenHandle* open = state_->Find(handle);
  if (!open) return {kDosInvalidHandle, 0};
  if (!CanRead(open->mode)) return {kDosAccessDenied, 0};
  if (destination.size() > kMaxTransferBytes) return {kDosInvalidFunction, 0};
  if (state_->FaultAt(DosOperation::kRead, number)) return {kDosReadFault, 0};
  std::size_t done = 0;
  while (done < destination.size()) {
    const ssize_t got =
        ::read(open->fd.get(), destination.data() + done, destination.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      if (done == 0) return {kDosReadFault, 0};
      break;
    }
    if (got == 0) break;  // end of file
    done += static_cast<std::size_t>(got);
  }
  return {kDosNoError, static_cast<uint16_t>(done)};
}

DosResult<uint16_t> DosFileSystem::WriteFile(uint16_t handle, std::span<const uint8_t> source) {
  const uint32_t number = state_->Count(DosOperation::kWrite);
  OpenHandle* open = state_->Find(handle);
  if (!open) return {kDosInvalidHandle, 0};
  if (!CanWrite(open->mode)) return {kDosAccessDenied, 0};
  if (source.size() > kMaxTransferBytes) return {kDosInvalidFunction, 0};
  // A created file whose write fails or comes up short is incomplete: it is never published.
  const std::size_t asked = source.size();
  const auto result = [&](DosResult<uint16_t> r) {
    if (open->pending && (!r.ok() || r.value != asked)) open->pending->failed = true;
    return r;
  };
  if (const DosFault* fault = state_->FaultAt(DosOperation::kWrite, number)) {
    if (!fault->short_write) return result({kDosWriteFault, 0});
    source = source.first(source.size() / 2);
  }
  // A write of 0 bytes is a no-op here (DOS would cut the file at the pointer; the program
  // never asks for that).
  if (source.empty()) return result({kDosNoError, 0});
  // Where an append to an opened file starts: one that does not fit is taken back whole.
  struct stat before {};
  const off_t start = open->pending ? -1 : ::lseek(open->fd.get(), 0, SEEK_CUR);
  const bool appends =
      start >= 0 && ::fstat(open->fd.get(), &before) == 0 && start >= before.st_size;
  std::size_t done = 0;
  while (done < source.size()) {
    const ssize_t put = ::write(open->fd.get(), source.data() + done, source.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A full disk is a short count without an error, as DOS reports it.
      const bool full = put == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
      if (done == 0 && !full) return result({kDosWriteFault, 0});
      // Half a log record would run on into the next run's first one: an append that does
      // not fit leaves the file as it was and counts 0.
      if (appends && done > 0 && ::ftruncate(open->fd.get(), before.st_size) == 0 &&
          ::lseek(open->fd.get(), start, SEEK_SET) == start) {
        done = 0;
      }
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  return result({kDosNoError, static_cast<uint16_t>(done)});
}

DosResult<uint32_t> DosFileSystem::SeekFile(uint16_t handle, int32_t offset, DosSeekOrigin origin) {
  const uint32_t number = state_->Count(DosOperation::kSeek);
  OpenHandle* open = state_->Find(handle);
  if (!open) return {kDosInvalidHandle, 0};
  int64_t base = 0;
  switch (origin) {
    case DosSeekOrigin::kStart:
      break;
    case DosSeekOrigin::kCurrent:
      base = ::lseek(open->fd.get(), 0, SEEK_CUR);
      break;
    case DosSeekOrigin::kEnd: {
      struct stat st {};
      base = ::fstat(open->fd.get(), &st) == 0 ? st.st_size : -1;
      break;
    }
    default:
      return {kDosInvalidFunction, 0};
  }
  if (state_->FaultAt(DosOperation::kSeek, number)) return {kDosSeekError, 0};
  if (base < 0) return {kDosSeekError, 0};
  const int64_t position = base + offset;
  // DOS would take a position before the start as a huge unsigned one and fail the next
  // transfer; refusing the move keeps the file intact and the error where it was made.
  if (position < 0 || position > kMaxFilePosition) return {kDosSeekError, 0};
  if (::lseek(open->fd.get(), position, SEEK_SET) != position) return {kDosSeekError, 0};
  return {kDosNoError, static_cast<uint32_t>(position)};
}

DosStatus DosFileSystem::CloseFile(uint16_t handle) {
  const uint32_t number = state_->Count(DosOperation::kClose);
  OpenHandle* open = state_->Find(handle);
  if (!open) return {kDosInvalidHandle};
  // The injected failure leaves the handle open; CloseAll takes it at the program's end.
  if (state_->FaultAt(DosOperation::kClose, number)) return {kDosInvalidHandle};
  auto& slot = state_->handles[handle - kFirstFileHandle];
  // A created file gets its name now, if every write reached it; otherwise it is dropped
  // and the close reports the write fault.
  std::optional<PendingFile> pending = std::move(open->pending);
  open->pending.reset();
  bool published = true;
  if (pending) {
    published = !pending->failed && Publish(open->fd.get(), *pending);
    if (!published) Discard(*pending);
  }
  const int result = open->fd.Reset();
  const int close_errno = errno;
  slot.reset();
  if (!published) return {kDosWriteFault};
  // Linux releases the descriptor even when close reports an error, but the data may not
  // have reached the disk: that is a write fault to the program.
  if (result != 0 && close_errno != EINTR) return {kDosWriteFault};
  return {};
}

DosStatus DosFileSystem::DeleteFile(std::string_view path) {
  if (state_->CountAndCheck(DosOperation::kDelete)) return {kDosAccessDenied};
  DosResult<ResolvedPath> resolved = ResolveDosPath(state_->root.get(), path);
  if (!resolved.ok()) return {resolved.error};
  const ResolvedPath& target = resolved.value;
  if (target.last.empty()) return {kDosAccessDenied};
  const HostEntry entry = LookUpEntry(target.directory.get(), target.last);
  switch (entry.type) {
    case HostEntryType::kMissing:
      return {kDosFileNotFound};
    case HostEntryType::kFile:
      if (entry.read_only) return {kDosAccessDenied};
      break;
    case HostEntryType::kSymbolicLink:
      break;  // unlinkat removes the link itself, never what it points to
    case HostEntryType::kDirectory:
    case HostEntryType::kOther:
      return {kDosAccessDenied};
  }
  if (::unlinkat(target.directory.get(), entry.host_name.c_str(), 0) != 0) {
    return {errno == ENOENT ? static_cast<uint16_t>(kDosFileNotFound)
                            : static_cast<uint16_t>(kDosAccessDenied)};
  }
  return {};
}

DosResult<std::string> DosFileSystem::FindFirst(std::string_view pattern, uint8_t attributes) {
  state_->found.clear();
  state_->next_found = 0;
  if (state_->CountAndCheck(DosOperation::kFindFirst)) return {kDosFileNotFound, {}};
  DosResult<ResolvedPath> resolved = ResolveDosPattern(state_->root.get(), pattern);
  if (!resolved.ok()) return {resolved.error, {}};
  const int directory = resolved.value.directory.get();
  const std::optional<FcbName> wanted = ParseSearchPattern(resolved.value.last);
  if (!wanted) return {kDosPathNotFound, {}};
  const bool hidden_too = (attributes & kAttrHidden) != 0;
  const bool directories_too = (attributes & kAttrDirectory) != 0;
  for (std::string& name : ListDirectory(directory)) {
    // Names that do not fit 8.3 do not exist for the program.
    if (!IsValidDosName(name) || !MatchesPattern(*wanted, name)) continue;
    if (IsHiddenName(name) && !hidden_too) continue;
    const HostEntryType type = StatEntry(directory, name).type;
    if (type == HostEntryType::kFile || (type == HostEntryType::kDirectory && directories_too)) {
      state_->found.push_back(std::move(name));
    }
  }
  if (state_->found.empty()) return {kDosFileNotFound, {}};
  return {kDosNoError, state_->found[state_->next_found++]};
}

DosResult<std::string> DosFileSystem::FindNext() {
  if (state_->CountAndCheck(DosOperation::kFindNext)) return {kDosNoMoreFiles, {}};
  if (state_->next_found >= state_->found.size()) return {kDosNoMoreFiles, {}};
  return {kDosNoError, state_->found[state_->next_found++]};
}

void DosFileSystem::InjectFault(const DosFault& fault) { state_->faults.push_back(fault); }

uint32_t DosFileSystem::OperationCount(DosOperation operation) const {
  return state_->counts[static_cast<std::size_t>(operation)];
}

void DosFileSystem::CloseAll() {
  for (auto& slot : state_->handles) state_->Drop(slot);
  state_->found.clear();
  state_->next_found = 0;
}

std::size_t DosFileSystem::OpenHandleCount() const {
  std::size_t count = 0;
  for (const auto& slot : state_->handles) count += slot ? 1 : 0;
  return count;
}

const std::filesystem::path& DosFileSystem::CurrentDirectory() const {
  return state_->current_directory;
}

}  // namespace sonotrace::platform
