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
class TracingPc final : public platform::Pc {
 public:
  TracingPc(platform::AssembledPc& pc, const WholeProgramRun& run, std::vector<DosCall>& calls)
      : pc_(pc), m_(pc.machine()), run_(run), calls_(calls) {}

  bool graphics() const { return graphics_; }

  uint8_t In(uint16_t port) override { return m_.In(port); }
  void Out(uint16_t port, uint8_t value) override { m_.Out(port, value); }
  void DisableInterrupts() override { m_.DisableInterrupts(); }
  void EnableInterrupts() override { m_.EnableInterrupts(); }
  bool InterruptsEnabled() const override { return m_.InterruptsEnabled(); }
  void Idle() override { m_.Idle(); }
  bool HasCpuid() override { return m_.HasCpuid(); }
  uint32_t CpuidFeatures() override { return m_.CpuidFeatures(); }
  uint8_t ReadByte(uint32_t physical) override { return m_.ReadByte(physical); }
  void WriteByte(uint32_t physical, uint8_t value) override { m_.WriteByte(physical, value); }
  std::span<uint8_t> Ram(uint32_t physical, std::size_t length) override {
    return m_.Ram(physical, length);
  }
  uint16_t ProgramSegment() override { return m_.ProgramSegment(); }
  FarPointer GetVector(uint8_t vector) override { return m_.GetVector(vector); }
  void SetVector(uint8_t vector, FarPointer handler) override { m_.SetVector(vector, handler); }
  FarPointer RegisterHandler(platform::InterruptHandler handler) override {
    return m_.RegisterHandler(std::move(handler));
  }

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
  [[noreturn]] void Terminate(uint8_t exit_code) override { m_.Machine::Terminate(exit_code); }

  void SetVideoMode(uint8_t mode) override {
    graphics_ = mode == kGraphicsMode;
    m_.SetVideoMode(mode);
  }
  void LoadGraphicsFont(std::span<const uint8_t> glyphs, uint8_t bytes_per_char,
                        uint8_t rows) override {
    m_.LoadGraphicsFont(glyphs, bytes_per_char, rows);
  }
  void SetCursor(uint8_t row, uint8_t column) override { m_.SetCursor(row, column); }
  void WriteCharacter(uint8_t character, uint8_t colour, uint16_t count) override {
    m_.WriteCharacter(character, colour, count);
  }
  void Teletype(uint8_t character, uint8_t colour) override { m_.Teletype(character, colour); }
  void WriteString(uint8_t row, uint8_t column, uint8_t colour, std::string_view text) override {
    m_.WriteString(row, column, colour, text);
  }
  void WritePixel(uint16_t x, uint16_t y, uint8_t colour) override { m_.WritePixel(x, y, colour); }
  uint8_t ReadPixel(uint16_t x, uint16_t y) override { return m_.ReadPixel(x, y); }
  std::optional<uint16_t> PeekKey() override { return m_.PeekKey(); }
  std::optional<platform::RtcTime> ReadRtcTime() override { return m_.ReadRtcTime(); }
  std::optional<platform::RtcDate> ReadRtcDate() override { return m_.ReadRtcDate(); }
  void Wait(uint32_t microseconds) override { m_.Wait(microseconds); }
  uint16_t MouseReset() override { return m_.MouseReset(); }
  void MouseShow() override { m_.MouseShow(); }
  void MouseHide() override { m_.MouseHide(); }
  void MouseSetPosition(uint16_t x, uint16_t y) override { m_.MouseSetPosition(x, y); }
  void MouseSetGraphicsPointer(int16_t hot_x, int16_t hot_y,
                               std::span<const uint16_t, 32> masks) override {
    m_.MouseSetGraphicsPointer(hot_x, hot_y, masks);
  }
  void MouseSetEventHandler(uint16_t event_mask, platform::MouseEventHandler handler) override {
    m_.MouseSetEventHandler(event_mask, std::move(handler));
  }
  bool QuitRequested() override { return m_.QuitRequested(); }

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
  testing::VectorAudioInput line(run.input);
  testing::CollectingAudioOutput output;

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
