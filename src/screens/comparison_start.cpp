#include "screens/comparison_start.h"

#include <string>

#include "audio/capture.h"
#include "engine/bit_count.h"
#include "engine/check_file.h"
#include "engine/clock_texts.h"
#include "engine/coincidence.h"
#include "engine/comparison_step.h"
#include "engine/log_file.h"
#include "engine/noise.h"
#include "engine/pattern_image.h"
#include "engine/precise_timer.h"
#include "engine/work_area.h"
#include "library/pattern_library.h"
#include "program/exits.h"
#include "program/number_text.h"
#include "program/program_observer.h"
#include "screens/comparison_screen.h"
#include "ui/graphics_screen.h"
#include "ui/keyboard.h"
#include "ui/text.h"

namespace sonotrace {
namespace {

// A measured performance at or above this many per cent turns vertical sync on.
constexpr uint16_t kVerticalSyncPerformance = 140;

Phase RefusePattern(Program& program, uint8_t refused) {
  std::string message = "Sorry, but Your Pattern-XXX is not acceptable.";
  const std::string number = FormatNumberZeroPadded(refused, 3);
  message.replace(message.find("XXX"), 3, number);
  WriteText(program, 14, 18, kColourLightRed, message);
  WriteText(program, 15, 11, kColourLightRed,
            "So, RECORD a new pattern, please (try increase the volume).");
  WriteText(program, 23, 33, kColourWhite, "Press any key");
  NoteStop(program, StopKind::kRefusedPattern, message);
  if (program.hardware.mouse_present) program.pc.MouseHide();
  WaitForKey(program);
  ClearVideoMemory(program);
  if (program.hardware.mouse_present) program.pc.MouseShow();
  return Phase::kMainScreenRedraw;
}

// The parent directory has to be made first. Results are not looked at, so a directory that
// already exists does not hold up the start. The check_files setting is not consulted either: the
// C key can turn it on during the loop, and the directories are then there.
void MakeCheckDirectories(Program& program) {
  program.pc.MakeDirectory("checks");
  for (uint8_t slot = 0; slot < program.settings.compare_count; ++slot) {
    const std::string path =
        "checks\\check" + FormatNumberZeroPadded(program.settings.compare_numbers[slot], 3);
    program.pc.MakeDirectory(path);
  }
}

}  // namespace

Phase StartComparison(Program& program) {
  platform::Pc& pc = program.pc;
  if (program.hardware.mouse_present) pc.MouseHide();
  ClearVideoMemory(program);
  WriteText(program, 15, 27, kColourGrey, "Please Wait Few Seconds...");
  FillBitCountTable(program);
  EmptyKeyboardBuffer(program);
  BuildCompareSet(program, program.hardware.mmx_present != 0);

  Settings& settings = program.settings;
  for (uint8_t slot = 0; slot < settings.compare_count; ++slot) {
    const uint8_t number = settings.compare_numbers[slot];
    if (!BuildPatternImage(program, number, static_cast<uint8_t>(slot + 1)).accepted) {
      return RefusePattern(program, number);
    }
  }

  ComparisonState& comparison = program.comparison;
  comparison.step_variant =
      ChooseStepVariant(program.hardware.mmx_present != 0, settings.compare_count);
  MakeCheckDirectories(program);
  settings.vertical_sync =
      program.timing.performance[settings.compare_count - 1] >= kVerticalSyncPerformance ? 1 : 0;
  WorkArea work_area = WorkAreaOf(program);
  FillWithNoise(program, work_area.Window(), kWindowBytes / 2);
  comparison.coincidence_counts.fill(0);
  comparison.slot_levels.fill(SlotLevel{});
  FormatDateTimeStamp(program, comparison.start_stamp);
  WriteLogHeader(program);
  StartPreciseTimer(program);
  SetUpComparisonScreen(program);
  // The ring holds silence until three seconds have been captured, never the audio of an
  // earlier comparison or a pattern buffer.
  ClearInputRing(program);
  StartCompareCapture(program);
  program.capture.block_ready = 0;
  if (program.observer != nullptr) program.observer->ComparisonStarts();
  return Phase::kComparisonLoop;
}

}  // namespace sonotrace
