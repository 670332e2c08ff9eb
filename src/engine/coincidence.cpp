#include "engine/coincidence.h"

#include <cstdlib>

#include "audio/card_control.h"
#include "engine/check_file.h"
#include "engine/clock_texts.h"
#include "engine/coincidence_counter.h"
#include "engine/log_file.h"
#include "engine/precise_timer.h"
#include "library/number_text.h"
#include "startup/exits.h"
#include "startup/program.h"
#include "startup/shared_operations.h"

namespace sonotrace {
namespace {

constexpr uint8_t kTextMode = 0x03;
constexpr uint8_t kGrey = 7;
constexpr uint8_t kBrightWhite = 15;

void PrepareCheckFile(Program& program, uint8_t pattern) {
  CheckFileState& check_file = program.comparison.check_file;
  check_file.path.Put(kCheckPathNumberOffset, FormatNumberZeroPadded(pattern, 3));
  FormatCheckFileName(program);
  DateTimeStamp created{};
  FormatDateTimeStamp(program, created);
  PutCheckFileInfo(check_file.info, pattern, created);
}

}  // namespace

void RecordCoincidence(Program& program, uint8_t slot, uint8_t likeness) {
  if (slot >= kMaxSlots) return;
  ComparisonState& comparison = program.comparison;
  SlotLevel& level = comparison.slot_levels[slot];
  level.likeness = likeness;
  // The threshold is read on every call, so a change takes effect on the next turn.
  if (likeness < program.settings.threshold) {
    level.above_threshold = 0;
    return;
  }
  if (level.above_threshold != 0) return;  // the coincidence that began earlier goes on
  level.above_threshold = 1;

  uint16_t& count = comparison.coincidence_counts[slot];
  if (count < kMaxCoincidenceCount) ++count;
  ShowCoincidenceCount(program, slot, kBrightWhite);

  const uint8_t pattern = program.settings.compare_numbers[slot];
  if (program.observer != nullptr) program.observer->Coincidence(slot, pattern, likeness);

  CheckFileState& check_file = comparison.check_file;
  check_file.saved = false;
  if (program.settings.check_files != 0) {
    PrepareCheckFile(program, pattern);
    check_file.saved = ChooseFreeCheckFileName(program);
    if (check_file.saved) SaveCheckFile(program);
  }
  WriteLogCoincidence(program, pattern);
  if (program.settings.auto_exit != 0) AutoExit(program, pattern);
}

void AutoExit(Program& program, uint8_t pattern) {
  platform::Pc& pc = program.pc;
  RestoreSystemTimer(program);
  StopCard(program);
  pc.SetVideoMode(kTextMode);
  const std::string nnn = FormatNumberZeroPadded(pattern, 3);
  pc.WriteString(20, 0, kGrey, kCoincidenceText);
  pc.WriteString(20, 29, kBrightWhite, nnn);
  pc.WriteString(21, 1, kGrey, kAutoExitText);
  pc.WriteString(21, 27, kBrightWhite, nnn);
  if (program.hardware.mouse_present != 0) pc.MouseSetEventHandler(0, nullptr);
  RestoreCardVector(program);
  EmptyKeyboardBuffer(program);
  pc.Terminate(pattern);
  std::abort();  // Terminate does not return; the compiler cannot see through the call
}

}  // namespace sonotrace
