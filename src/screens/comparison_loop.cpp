/*
 * Runs one turn of the comparison for each captured block and acts on the keys that steer it. A
 * turn waits for a block, marks its start time, runs the comparison step, then either scrolls the
 * diagrams or counts down, and last looks at the keyboard. Key handling changes the shared
 * settings in place, so a new threshold or flag is there for the next turn. Every way out goes
 * through the same closing steps, which halt the capture and give the system timer back before
 * control returns to the main screen.
 */
#include "screens/comparison_loop.h"

#include "audio/capture.h"
#include "audio/card_access.h"
#include "engine/clock_texts.h"
#include "engine/coincidence.h"
#include "engine/comparison_step.h"
#include "engine/log_file.h"
#include "engine/precise_timer.h"
#include "program/key_words.h"
#include "screens/comparison_screen.h"
#include "screens/diagrams.h"
#include "screens/screenshot.h"
#include "screens/status_panel.h"
#include "ui/keyboard.h"

namespace sonotrace {
namespace {

// The low byte of the turn counter at which the "Now" time is refreshed.
constexpr uint8_t kClockRefreshTurn = 121;

constexpr uint8_t kMaxThreshold = 54;
constexpr uint8_t kMaxVolume = 31;

// `volume` refers to a field of the settings, so the new value is already stored when
// ApplyMixerSettings runs. At either end of 0..31 the function returns early, leaving both mixer
// and panel untouched. The limit tests suit steps of one only.
void StepVolume(Program& program, uint8_t& volume, int delta, void (*show)(Program&)) {
  if (delta > 0 && volume >= kMaxVolume) return;
  if (delta < 0 && volume == 0) return;
  volume = static_cast<uint8_t>(volume + delta);
  ApplyMixerSettings(program);
  show(program);
}

enum class KeyOutcome { kContinue, kScreenshot, kEnd };

KeyOutcome ActOnKey(Program& program, uint16_t key) {
  Settings& settings = program.settings;
  const uint8_t character = static_cast<uint8_t>(key);
  // A key word holds the character in its low byte and the scan code in its high byte. A low byte
  // of 0 marks a key without a character, told apart by the high byte.
  if (character == 0) {
    switch (key & 0xFF00) {
      case keys::kWordUp:
        if (settings.threshold < kMaxThreshold) {
          ++settings.threshold;
          ShowThreshold(program);
        }
        return KeyOutcome::kContinue;
      case keys::kWordDown:
        if (settings.threshold > 0) {
          --settings.threshold;
          ShowThreshold(program);
        }
        return KeyOutcome::kContinue;
      case keys::kWordF5:
        // The panel occupies the first kPanelBytes of video memory, so this clear leaves both
        // copies of the diagram strip as they are.
        ClearVideoBytes(program, kPanelBytes);
        DrawStatusPanel(program);
        return KeyOutcome::kContinue;
      case keys::kWordF6:
        SaveScreenshot(program, ScreenshotLayout::kComparisonScreen);
        return KeyOutcome::kScreenshot;
      default:
        return KeyOutcome::kContinue;
    }
  }
  switch (character) {
    case '>':
    case '.':
      StepVolume(program, settings.input_volume, +1, ShowInputVolume);
      break;
    case '<':
    case ',':
      StepVolume(program, settings.input_volume, -1, ShowInputVolume);
      break;
    case ']':
    case '}':
      StepVolume(program, settings.output_volume, +1, ShowOutputVolume);
      break;
    case '[':
    case '{':
      StepVolume(program, settings.output_volume, -1, ShowOutputVolume);
      break;
    case keys::kCharEscape:
      return KeyOutcome::kEnd;
    case 'C':
    case 'c':
      settings.check_files ^= 1;
      ShowCheckFilesFlag(program);
      break;
    case 'A':
    case 'a':
      settings.auto_exit ^= 1;
      ShowAutoExitFlag(program);
      break;
    case 'G':
    case 'g':
      settings.scrolling ^= 1;
      ShowScrollingFlag(program);
      break;
    case 'V':
    case 'v':
      settings.vertical_sync ^= 1;
      ShowVerticalSyncFlag(program);
      break;
    case 'S':
    case 's':
      // Cycles line in, CD, microphone and back: from 2, (2 + 1) % 3 gives 0.
      settings.source = static_cast<uint8_t>((settings.source + 1) % 3);
      ShowSignalSource(program);
      ApplyMixerSettings(program);
      break;
    default:
      break;
  }
  return KeyOutcome::kContinue;
}

Phase EndComparison(Program& program) {
  HaltCapture(program);
  RestoreSystemTimer(program);
  WriteLogFinish(program);
  return Phase::kMainScreen;
}

}  // namespace

Phase RunComparisonLoop(Program& program) {
  platform::Pc& pc = program.pc;
  ComparisonState& comparison = program.comparison;
  for (;;) {
    if (!WaitForBlock(program)) return EndComparison(program);
    // Cleared before the step, not after it, so that a block completed while the step runs can
    // still raise the flag for the next wait.
    program.capture.block_ready = 0;
    program.timing.turn_start_time = ReadPreciseTime(program);
    RunComparisonStep(program);  // which also reports the step to the observer

    uint8_t turn;
    if (program.settings.scrolling) {
      AdvanceDiagrams(program);
      // Both copies start at an address whose low byte is 128, so while scrolling the value 121
      // comes up at offsets 249 and 505 of each 640-pixel run, that is after 256 and 384 turns in
      // alternation. Without scrolling it comes once in 256 turns.
      turn = static_cast<uint8_t>(comparison.scroll_position);
    } else {
      turn = --comparison.no_scroll_counter;
    }
    if (turn == kClockRefreshTurn) {
      FormatDateTimeStamp(program, comparison.now_stamp);
      ShowNowStamp(program);
    }

    KeyOutcome outcome = KeyOutcome::kContinue;
    if (const auto key = pc.PeekKey()) {
      // PeekKey leaves the key in the buffer. Emptying it here limits a held key to one action per
      // turn and drops whatever was typed behind it.
      EmptyKeyboardBuffer(program);
      outcome = ActOnKey(program, *key);
    }
    // A quit request from the host and the end of the input end the comparison as Esc does.
    if (outcome == KeyOutcome::kEnd || pc.QuitRequested() || pc.InputEnded()) {
      return EndComparison(program);
    }
    if (outcome == KeyOutcome::kScreenshot) continue;

    // Once in eight turns. While scrolling, these turns never coincide with the copy
    // AdvanceDiagrams makes at multiples of 8, nor with the clock refresh, as 121 & 7 is 1. A
    // screenshot turn has already skipped this, since its time would include the saving of the
    // picture.
    if ((turn & 7) == 2) ShowPerformance(program, PerformancePercent(program));
  }
}

}  // namespace sonotrace
