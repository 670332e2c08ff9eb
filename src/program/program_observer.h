// What the host may watch of a running comparison (for reports and score logs) and of the
// main screen (for the host's own way out of a batch run). The program
// calls these at the points named; nothing of the program depends on them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace sonotrace {

// Why a run stopped short of what it was asked.
enum class StopKind : uint8_t {
  kUsage,            // the DOS options were not understood (the usage text is on the screen)
  kStop,             // a stop message: a card that failed
  kMissingPatterns,  // the ordered patterns do not exist
  kRefusedPattern,   // a pattern the comparison start would not take
  kFileError,        // the file-error exit
  kNotice,           // a loss the run goes on past (a check file without a free name)
};

class ProgramObserver {
 public:
  virtual ~ProgramObserver() = default;
  // After every comparison step: the Likeness of each Slot in use, in Slot order.
  virtual void ComparisonStep(std::span<const uint8_t> likeness) = 0;
  // At every coincidence, before its files are written.
  virtual void Coincidence(uint8_t slot, uint8_t pattern, uint8_t likeness) = 0;
  // When a comparison starts (its patterns taken) and when RECORD starts to record.
  virtual void ComparisonStarts() {}
  virtual void RecordingStarts() {}
  // When the voice test starts; any key ends it.
  virtual void VoiceTestStarts() {}
  // Each time the main screen is built, before its menu takes the first key.
  virtual void MainScreenShown() {}
  // When the program starts to wait for a key (or a click).
  virtual void WaitsForKey() {}
  // When the program shows a stop: what kind, and its text as the screen shows it.
  virtual void Stopped(StopKind /*kind*/, std::string_view /*message*/) {}
};

}  // namespace sonotrace
