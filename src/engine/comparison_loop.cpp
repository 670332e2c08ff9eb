/*
 * Runs the comparison as a loop with one turn per captured block: wait, compare, move the
 * diagrams, act on at most one key, and now and then refresh the clock and the performance figure.
 * A one-byte turn number, taken from the scroll position or from a counter, paces those two
 * refreshes. ActOnKey changes program.settings in place, so later turns work with the new values,
 * and its KeyOutcome tells the loop to go on, cut the turn short or end. Each return from the loop
 * goes through EndComparison.
 */
#include "engine/comparison_loop.h"

#include <string_view>

#include "audio/capture.h"
#include "audio/card_access.h"
#include "engine/clock_texts.h"
#include "engine/coincidence.h"
#include "engine/comparison_step.h"
#include "engine/log_file.h"
#include "engine/precise_timer.h"
#include "library/number_text.h"
#include "library/screenshot.h"
#include "ui/comparison_screen.h"
#include "ui/diagrams.h"
#include "ui/keyboard.h"
#include "ui/performance_text.h"
#include "ui/status_panel.h"
#include "ui/text.h"

namespace sonotrace {
namespace {

constexpr uint8_t kLightRed = 12;
constexpr uint8_t kWhite = 15;

// The low byte of the turn counter at which the "Now" time is refreshed.
constexpr uint8_t kClockRefreshTurn = 121;
// Bytes of every plane that hold the status panel's 143 pixel rows.
constexpr uint32_t kStatusPanelBytes = 11'440;
constexpr uint32_t kVideoWindow = 0xA0000;

// BIOS key words: scan code high, character low.
constexpr uint16_t kKeyUp = 0x4800;
constexpr uint16_t kKeyDown = 0x5000;
constexpr uint16_t kKeyF5 = 0x3F00;
constexpr uint16_t kKeyF6 = 0x4000;
constexpr uint8_t kCharEscape = 27;

constexpr uint8_t kMaxThreshold = 54;
constexpr uint8_t kMaxVolume = 31;

// Padded to three characters, so "On " wipes the last letter of "Off".
std::string_view OnOff(uint8_t flag) { return flag ? "On " : "Off"; }

std::string_view SourceName(uint8_t source) {
  switch (source) {
    case kSourceCd:
      return "  CD  ";
    case kSourceMicrophone:
      return " Mic. ";
    default:
      return "LineIn";
  }
}

// Two characters wide, so that going from 10 to 9 leaves no stray digit.
void ShowNumber(Program& program, uint8_t row, uint8_t column, uint8_t value) {
  WriteText(program, row, column, kWhite, FormatNumberSpacePadded(value, 2));
}

void ShowFlag(Program& program, uint8_t row, uint8_t column, uint8_t flag) {
  WriteText(program, row, column, kWhite, OnOff(flag));
}

// Clears the status panel's bytes in all four planes.
void ClearStatusPanel(Program& program) {
  platform::Pc& pc = program.pc;
  // Register 2 of the VGA sequencer is the map mask: 0x0F lets one write reach all four planes.
  pc.Out(0x3C4, 0x02);
  pc.Out(0x3C5, 0x0F);
  // Register 8 of the graphics controller is the bit mask: 0xFF lets a write change all eight
  // pixels of a byte.
  pc.Out(0x3CE, 0x08);
  pc.Out(0x3CF, 0xFF);
  // 143 rows of 80 bytes make the 11,440 offsets.
  for (uint32_t offset = 0; offset < kStatusPanelBytes; ++offset) {
    pc.ReadByte(kVideoWindow + offset);
    pc.WriteByte(kVideoWindow + offset, 0);
  }
}

void StepVolume(Program& program, uint8_t& volume, int delta, uint8_t row) {
  // At either end of 0..31 the key does nothing, not even a mixer write.
  if (delta > 0 && volume >= kMaxVolume) return;
  if (delta < 0 && volume == 0) return;
  // volume refers to a field of program.settings, so it has to change before ApplyMixerSettings,
  // which is handed only the program.
  volume = static_cast<uint8_t>(volume + delta);
  ApplyMixerSettings(program);
  ShowNumber(program, row, 50, volume);
}

enum class KeyOutcome { kContinue, kScreenshot, kEnd };

KeyOutcome ActOnKey(Program& program, uint16_t key) {
  Settings& settings = program.settings;
  // The low byte of a BIOS key word is the character. It is 0 for the arrow and function keys,
  // which are told apart by the scan code in the high byte.
  const uint8_t character = static_cast<uint8_t>(key);
  if (character == 0) {
    switch (key & 0xFF00) {
      case kKeyUp:
        if (settings.threshold < kMaxThreshold) {
          ++settings.threshold;
          ShowNumber(program, 8, 50, settings.threshold);
        }
        return KeyOutcome::kContinue;
      case kKeyDown:
        if (settings.threshold > 0) {
          --settings.threshold;
          ShowNumber(program, 8, 50, settings.threshold);
        }
        return KeyOutcome::kContinue;
      case kKeyF5:
        ClearStatusPanel(program);
        DrawStatusPanel(program);
        return KeyOutcome::kContinue;
      case kKeyF6:
        SaveScreenshot(program, ScreenshotLayout::kComparisonScreen);
        return KeyOutcome::kScreenshot;
      default:
        return KeyOutcome::kContinue;
    }
  }
  switch (character) {
    case '>':
    case '.':
      StepVolume(program, settings.input_volume, +1, 9);
      break;
    case '<':
    case ',':
      StepVolume(program, settings.input_volume, -1, 9);
      break;
    case ']':
    case '}':
      StepVolume(program, settings.output_volume, +1, 10);
      break;
    case '[':
    case '{':
      StepVolume(program, settings.output_volume, -1, 10);
      break;
    case kCharEscape:
      return KeyOutcome::kEnd;
    case 'C':
    case 'c':
      settings.check_files ^= 1;
      ShowFlag(program, 8, 73, settings.check_files);
      break;
    case 'A':
    case 'a':
      settings.auto_exit ^= 1;
      ShowFlag(program, 9, 73, settings.auto_exit);
      break;
    case 'G':
    case 'g':
      settings.scrolling ^= 1;
      ShowFlag(program, 12, 24, settings.scrolling);
      break;
    case 'V':
    case 'v':
      settings.vertical_sync ^= 1;
      ShowFlag(program, 13, 24, settings.vertical_sync);
      break;
    case 'S':
    case 's':
      // Steps through the three sources and back to the first: 0, 1, 2, 0.
      settings.source = static_cast<uint8_t>((settings.source + 1) % 3);
      WriteText(program, 12, 69, kWhite, SourceName(settings.source));
      ApplyMixerSettings(program);
      break;
    default:
      break;
  }
  return KeyOutcome::kContinue;
}

Phase EndComparison(Program& program) {
  // Capture is halted first, so the log is written with no more blocks coming in.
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
    // Cleared before the step; clearing it afterwards could wipe out the signal of a block that
    // became ready meanwhile.
    program.capture.block_ready = 0;
    // Read after the wait, so the performance figure covers the turn's work and not the time spent
    // idle.
    program.timing.turn_start_time = ReadPreciseTime(program);
    RunComparisonStep(program);  // which also reports the step to the observer

    uint8_t turn;
    if (program.settings.scrolling) {
      AdvanceDiagrams(program);
      turn = static_cast<uint8_t>(comparison.scroll_position);
    } else {
      // Counts down, and the low byte wraps from 0 to 255, so each turn value comes round once in
      // 256 turns without scrolling.
      turn = --comparison.no_scroll_counter;
    }
    if (turn == kClockRefreshTurn) {
      FormatDateTimeStamp(program, comparison.now_stamp);
      WriteText(program, 9, 12, kWhite,
                std::string_view(comparison.now_stamp.data(), comparison.now_stamp.size()));
    }

    KeyOutcome outcome = KeyOutcome::kContinue;
    if (const auto key = pc.PeekKey()) {
      // The key was only peeked at, so it is still in the buffer. Emptying drops it together with
      // any typed after it, and a held key acts at most once per turn.
      EmptyKeyboardBuffer(program);
      outcome = ActOnKey(program, *key);
    }
    // A quit request from the host ends the comparison as Esc does.
    if (outcome == KeyOutcome::kEnd || pc.QuitRequested()) return EndComparison(program);
    // The time since turn_start_time now includes saving the picture, so a performance figure for
    // this turn would mislead.
    if (outcome == KeyOutcome::kScreenshot) continue;

    // True for turn values 2, 10, 18 and so on. The clock refresh at 121 leaves 1 in these bits,
    // so the two texts are not written in the same turn.
    if ((turn & 7) == 2) {
      const uint16_t percent = PerformancePercent(program);
      const auto text = FormatPerformance(percent);
      // Below 100 per cent the turn was slower than real time needs, which the red text signals.
      WriteText(program, 11, 22, percent < 100 ? kLightRed : kWhite,
                std::string_view(text.data(), text.size()));
    }
  }
}

}  // namespace sonotrace
