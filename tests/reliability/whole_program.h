// The whole program on the assembled PC in virtual time (a ProgramRun), as the host runner runs it
// in a batch (every wait for a key ends at once), with its line input in memory. Every DOS call the
// program makes is traced with the file it concerns, so a fault sweep knows what each injection
// point hits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/assembled_pc.h"
#include "platform/dos/dos_file_system.h"
#include "program/program_observer.h"

namespace sonotrace::reliability {

inline constexpr int kCardRateHz = 6144;

// One DOS call of the program.
struct DosCall {
  platform::DosOperation operation = platform::DosOperation::kCreate;
  uint32_t nth = 0;       // 1-based count of this operation's kind
  std::string path;       // the path named, or the one the handle was opened with
  bool graphics = false;  // made after the program entered the graphics screen
  bool failed = false;
};

struct WholeProgramRun {
  std::filesystem::path directory;  // the DOS current directory (must exist)
  std::string command_tail;         // " /i /c"
  std::vector<int16_t> input;       // what the card's line input hears, at 6144 Hz
  std::vector<platform::DosFault> faults;
  platform::CivilTime clock{2024, 3, 15, 12, 0, 0};
  bool mmx = true;
  // A batch run presses Enter whenever the keyboard is empty, as the host runner does with
  // nobody at a terminal; otherwise nobody presses anything.
  bool batch = true;
  // The card may tell the program the coming samples, so that it computes steps ahead.
  bool capture_lookahead = true;
  // Told of every comparison step and coincidence, as the host's reports are (may be null).
  ProgramObserver* observer = nullptr;
  // Called with the PC before the program starts (to schedule events).
  std::function<void(platform::AssembledPc&)> before_start;
  // Called at every DOS call, after it (a test may request a quit there).
  std::function<void(platform::AssembledPc&, const DosCall&)> after_dos_call;
};

struct WholeProgramResult {
  int exit_code = -1;
  std::vector<std::string> screen;  // the 25 rows of the text screen at the end
  std::vector<DosCall> dos_calls;
  std::map<platform::DosOperation, uint32_t> operation_counts;  // as the DOS layer counted
  std::size_t open_handles_at_end = 0;  // after the program ended (DOS closes them)
  platform::MachineTime end_time = 0;
  std::size_t input_samples_read = 0;
  std::size_t output_samples = 0;  // what the card played (the voice test)
  bool ended_in_graphics = false;

  bool ShowsFileError() const;
  bool ShowsUserExit() const;
  bool ShowsMissingPatterns() const;
  // Whether any row of the final text screen holds `text`.
  bool ScreenHolds(std::string_view text) const;
};

WholeProgramResult RunWholeProgram(const WholeProgramRun& run);

// Runs body(0) .. body(count - 1) on a few threads (each run has a PC of its own).
void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body);

std::string_view OperationName(platform::DosOperation operation);
inline constexpr platform::DosOperation kAllOperations[] = {
    platform::DosOperation::kCreate,
    platform::DosOperation::kOpen,
    platform::DosOperation::kRead,
    platform::DosOperation::kWrite,
    platform::DosOperation::kSeek,
    platform::DosOperation::kClose,
    platform::DosOperation::kDelete,
    platform::DosOperation::kMakeDirectory,
    platform::DosOperation::kRemoveDirectory,
    platform::DosOperation::kFindFirst,
    platform::DosOperation::kFindNext,
};

}  // namespace sonotrace::reliability
