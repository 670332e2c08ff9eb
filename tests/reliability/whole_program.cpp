#include "reliability/whole_program.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <thread>

#include "host/program_host.h"
#include "host/system_host_time.h"
#include "platform/machine.h"
#include "screens/exits.h"
#include "support/forwarding_pc.h"
#include "support/memory_audio.h"

namespace sonotrace::reliability {
namespace {

using platform::DosOpenMode;
using platform::DosOperation;
using platform::DosResult;
using platform::DosSeekOrigin;
using platform::DosStatus;
using platform::FarPointer;

constexpr uint8_t kGraphicsMode = 0x12;
constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;

// Hands every call on to the machine and notes the DOS calls with the file they concern.
class TracingPc final : public test_support::ForwardingPc {
 public:
  TracingPc(platform::AssembledPc& pc, const WholeProgramRun& run, std::vector<DosCall>& calls)
      : ForwardingPc(pc.machine()), pc_(pc), m_(pc.machine()), run_(run), calls_(calls) {}

  bool graphics() const { return graphics_; }

  DosStatus MakeDirectory(std::string_view path) override {
    const DosStatus status = m_.MakeDirectory(path);
    Note(DosOperation::kMakeDirectory, std::string(path), !status.ok());
    return status;
  }
  DosStatus RemoveDirectory(std::string_view path) override {
    const DosStatus status = m_.RemoveDirectory(path);
    Note(DosOperation::kRemoveDirectory, std::string(path), !status.ok());
    return status;
  }
  DosResult<uint16_t> CreateFile(std::string_view path, uint8_t attributes) override {
    const auto result = m_.CreateFile(path, attributes);
    if (result.ok()) handle_paths_[result.value] = std::string(path);
    Note(DosOperation::kCreate, std::string(path), !result.ok());
    return result;
  }
  DosResult<uint16_t> OpenFile(std::string_view path, DosOpenMode mode) override {
    const auto result = m_.OpenFile(path, mode);
    if (result.ok()) handle_paths_[result.value] = std::string(path);
    Note(DosOperation::kOpen, std::string(path), !result.ok());
    return result;
  }
  DosResult<uint16_t> ReadFile(uint16_t handle, std::span<uint8_t> destination) override {
    const auto result = m_.ReadFile(handle, destination);
    Note(DosOperation::kRead, PathOf(handle), !result.ok());
    return result;
  }
  DosResult<uint16_t> WriteFile(uint16_t handle, std::span<const uint8_t> source) override {
    const auto result = m_.WriteFile(handle, source);
    Note(DosOperation::kWrite, PathOf(handle), !result.ok() || result.value != source.size());
    return result;
  }
  DosResult<uint32_t> SeekFile(uint16_t handle, int32_t offset, DosSeekOrigin origin) override {
    const auto result = m_.SeekFile(handle, offset, origin);
    Note(DosOperation::kSeek, PathOf(handle), !result.ok());
    return result;
  }
  DosStatus CloseFile(uint16_t handle) override {
    const std::string path = PathOf(handle);
    const DosStatus status = m_.CloseFile(handle);
    Note(DosOperation::kClose, path, !status.ok());
    return status;
  }
  DosStatus DeleteFile(std::string_view path) override {
    const DosStatus status = m_.DeleteFile(path);
    Note(DosOperation::kDelete, std::string(path), !status.ok());
    return status;
  }
  DosResult<std::string> FindFirst(std::string_view pattern, uint8_t attributes) override {
    auto result = m_.FindFirst(pattern, attributes);
    Note(DosOperation::kFindFirst, std::string(pattern), !result.ok());
    return result;
  }
  DosResult<std::string> FindNext() override {
    auto result = m_.FindNext();
    Note(DosOperation::kFindNext, "", !result.ok());
    return result;
  }
  void SetVideoMode(uint8_t mode) override {
    graphics_ = mode == kGraphicsMode;
    m_.SetVideoMode(mode);
  }

 private:
  std::string PathOf(uint16_t handle) const {
    const auto found = handle_paths_.find(handle);
    return found == handle_paths_.end() ? std::string() : found->second;
  }
  void Note(DosOperation operation, std::string path, bool failed) {
    DosCall call;
    call.operation = operation;
    call.nth = ++counts_[operation];
    call.path = std::move(path);
    call.graphics = graphics_;
    call.failed = failed;
    calls_.push_back(call);
    if (run_.after_dos_call) run_.after_dos_call(pc_, calls_.back());
  }

  platform::AssembledPc& pc_;
  platform::Machine& m_;
  const WholeProgramRun& run_;
  std::vector<DosCall>& calls_;
  std::map<DosOperation, uint32_t> counts_;
  std::map<uint16_t, std::string> handle_paths_;
  bool graphics_ = false;
};

}  // namespace

std::string_view OperationName(DosOperation operation) {
  switch (operation) {
    case DosOperation::kCreate:
      return "create";
    case DosOperation::kOpen:
      return "open";
    case DosOperation::kRead:
      return "read";
    case DosOperation::kWrite:
      return "write";
    case DosOperation::kSeek:
      return "seek";
    case DosOperation::kClose:
      return "close";
    case DosOperation::kDelete:
      return "delete";
    case DosOperation::kMakeDirectory:
      return "mkdir";
    case DosOperation::kRemoveDirectory:
      return "rmdir";
    case DosOperation::kFindFirst:
      return "findfirst";
    case DosOperation::kFindNext:
      return "findnext";
  }
  return "?";
}

bool WholeProgramResult::ScreenHolds(std::string_view text) const {
  for (const std::string& row : screen) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

bool WholeProgramResult::ShowsFileError() const { return ScreenHolds(kFileErrorText); }
bool WholeProgramResult::ShowsUserExit() const { return ScreenHolds(kUserExitText); }
bool WholeProgramResult::ShowsMissingPatterns() const {
  return ScreenHolds("The ordered Patterns file(s) do not exist.");
}

WholeProgramResult RunWholeProgram(const WholeProgramRun& run) {
  test_support::VectorAudioInput line(run.input);
  test_support::CollectingAudioOutput output;

  platform::AssembledPcConfig config;
  config.machine.time_mode = platform::TimeMode::kVirtual;
  config.machine.host_time = &host::SystemTime();
  config.machine.rtc_start = run.clock;
  config.machine.has_mmx = run.mmx;
  config.machine.command_tail = run.command_tail;
  config.machine.dos_directory = run.directory;
  config.audio = {&line, &line, &line, &output};
  host::ProgramHost host(config);
  platform::AssembledPc& pc = host.pc();
  platform::Machine& machine = host.machine();
  for (const platform::DosFault& fault : run.faults) machine.dos().InjectFault(fault);
  host.AnswerKeyWaits(run.batch);
  host.AddObserver(run.observer);
  if (run.before_start) run.before_start(pc);

  WholeProgramResult result;
  TracingPc tracing(pc, run, result.dos_calls);
  result.exit_code = host.Run(&tracing);
  result.ended_in_graphics = tracing.graphics();
  result.end_time = machine.Now();
  result.input_samples_read = line.position();
  result.output_samples = output.samples().size();
  result.open_handles_at_end = machine.dos().OpenHandleCount();
  for (const DosOperation operation : kAllOperations) {
    result.operation_counts[operation] = machine.dos().OperationCount(operation);
  }
  const auto cells = machine.Ram(platform::AssembledPc::kTextMemory, kTextColumns * kTextRows * 2);
  for (int row = 0; row < kTextRows; ++row) {
    std::string text;
    for (int column = 0; column < kTextColumns; ++column) {
      text.push_back(static_cast<char>(cells[2 * (row * kTextColumns + column)]));
    }
    result.screen.push_back(text);
  }
  return result;
}

void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body) {
  std::atomic<std::size_t> next{0};
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      for (std::size_t i = next++; i < count; i = next++) body(i);
    });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace sonotrace::reliability
