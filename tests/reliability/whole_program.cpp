/*
 * Sets up a simulated PC from a run's settings, lets the program run on it to its end and gathers
 * what it left behind. Hooks installed before the start build the trace of DOS calls while the
 * program executes; the exit code, counters and screen rows are taken once it has ended. The
 * result's queries search only those saved rows, so they still work when the PC is gone. A
 * separate helper spreads independent runs over threads.
 */
#include "reliability/whole_program.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <thread>

#include "platform/machine.h"
#include "screens/exits.h"
#include "support/program_run.h"
#include "support/watched_pc.h"

namespace sonotrace::reliability {
namespace {

using platform::DosOperation;

constexpr uint8_t kGraphicsMode = 0x12;
constexpr int kTextRows = 25;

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
    // The match is within one row: text that wraps onto the next row is not found.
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
  test_support::ProgramRunConfig config;
  config.command_tail = run.command_tail;
  config.has_mmx = run.mmx;
  config.clock = run.clock;
  config.directory = run.directory;
  config.faults = run.faults;
  config.batch = run.batch;
  config.one_input = true;
  config.observer = run.observer;
  config.capture_lookahead = run.capture_lookahead;
  test_support::ProgramRun program_run(config, run.input);
  platform::AssembledPc& pc = program_run.pc();
  // Runs before the hooks below are set, so DOS calls made directly in it would not enter the
  // trace.
  if (run.before_start) run.before_start(pc);

  WholeProgramResult result;
  std::map<DosOperation, uint32_t> counts;
  bool graphics = false;
  test_support::WatchedPc& watched = program_run.watched();
  watched.on_set_video_mode = [&graphics](uint8_t mode) { graphics = mode == kGraphicsMode; };
  watched.on_dos_call = [&](DosOperation operation, std::string_view path, bool failed) {
    DosCall call;
    call.operation = operation;
    // Counts per kind from 1: open, read, read get 1, 1, 2.
    call.nth = ++counts[operation];
    call.path = std::string(path);
    call.graphics = graphics;
    call.failed = failed;
    result.dos_calls.push_back(call);
    // The reference points into a growing vector, so the callback must not keep it past its
    // return.
    if (run.after_dos_call) run.after_dos_call(pc, result.dos_calls.back());
  };
  result.exit_code = program_run.Run();

  platform::Machine& machine = program_run.machine();
  result.ended_in_graphics = graphics;
  result.end_time = machine.Now();
  result.input_samples_read = program_run.line_samples_read();
  result.output_samples = program_run.output_samples();
  result.open_handles_at_end = machine.dos().OpenHandleCount();
  // Each kind gets an entry, even with a count of zero.
  for (const DosOperation operation : kAllOperations) {
    result.operation_counts[operation] = machine.dos().OperationCount(operation);
  }
  for (int row = 0; row < kTextRows; ++row) result.screen.push_back(program_run.TextRow(row));
  return result;
}

void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body) {
  std::atomic<std::size_t> next{0};
  // hardware_concurrency() may return 0; the clamp then still gives one worker.
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      // The atomic increment hands each index to one worker. With count 3, whoever draws 3 or more
      // stops.
      for (std::size_t i = next++; i < count; i = next++) body(i);
    });
  }
  // The threads use this function's locals by reference, so it must not return before they end.
  for (std::thread& thread : threads) thread.join();
}

}  // namespace sonotrace::reliability
