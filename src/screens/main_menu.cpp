#include "screens/main_menu.h"

#include <optional>
#include <string>

#include "audio/capture.h"
#include "audio/card_access.h"
#include "engine/smoothing.h"
#include "library/pattern_library.h"
#include "library/pattern_sets.h"
#include "program/interrupts_off.h"
#include "program/key_words.h"
#include "screens/comparison_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/exits.h"
#include "screens/help_screens.h"
#include "screens/main_screen.h"
#include "screens/pattern_recording.h"
#include "screens/remark_editor.h"
#include "screens/screenshot.h"
#include "ui/graphics_screen.h"
#include "ui/highlight.h"
#include "ui/hot_spots.h"
#include "ui/keyboard.h"
#include "ui/mouse.h"
#include "ui/text.h"

namespace sonotrace {
namespace {

constexpr uint8_t kTableSpots = 60;  // 12c + r for column c 0..4, row r 0..11
constexpr uint8_t kRows = 12;
// These follow 12c + r: REMARK is column 4, so its row 0 is 12 * 4 = 48. PLAY is column 2, and
// COMPARE is column 3 with rows 36..47.
constexpr uint8_t kRemarkRow0 = 48;
constexpr uint8_t kPlayRow0 = 24;
constexpr uint8_t kCompareRow0 = 36;
constexpr uint8_t kCompareRow11 = 47;
constexpr uint8_t kFirstListTop = 1;
constexpr uint8_t kLastListTop = 244;  // shows 244..255
constexpr uint8_t kMaxMarked = 12;
constexpr uint8_t kMaxVolume = 31;

constexpr uint16_t kPointerStartX = 320;
constexpr uint16_t kPointerStartY = 350;

bool IsTableSpot(uint8_t spot) { return spot < kTableSpots; }
// Row and column mean something only for a table spot, so IsTableSpot has to be checked before
// they are relied on. Spot 41 is row 5 of column 3.
uint8_t RowOf(uint8_t spot) { return spot % kRows; }
uint8_t ColumnOf(uint8_t spot) { return spot / kRows; }

// --- The commands built elsewhere ----------------------------------------------------------
// Recording, playing, the remark editor and the help and performance screens hand over here,
// and only here. RECORD and PLAY continue with kMainScreenMonitor (the highlight shown), the
// remark editor returns into the loop, HELP and the performance screen halt the capture, run
// their screen, clear it and continue with kMainScreenDrawing.
std::optional<Phase> HandOverRecord(Program& program, uint8_t table_row) {
  RecordPattern(program, table_row);
  DrawPatternTable(program);
  // HandleEvent has turned the highlight off and skips its closing toggle when a phase is
  // returned. kMainScreenMonitor redraws nothing, so the highlight must come back on here.
  ToggleHighlight(program);
  return Phase::kMainScreenMonitor;
}
// Needs no toggle of its own, because Activate puts the highlight back before calling it.
std::optional<Phase> HandOverPlay(Program& program, uint8_t table_row) {
  PlayPattern(program, table_row);
  return Phase::kMainScreenMonitor;
}
void HandOverRemark(Program& program, uint8_t table_row) { EditRemark(program, table_row); }
// The graphics mode is kept throughout, so kMainScreenDrawing is enough to return: BuildMainScreen
// then redraws the screen, resets the DSP and restarts the capture halted here.
std::optional<Phase> HandOverHelp(Program& program) {
  HaltCapture(program);
  ShowHelpScreen(program);
  ClearVideoMemory(program);
  return Phase::kMainScreenDrawing;
}
std::optional<Phase> HandOverPerformance(Program& program) {
  HaltCapture(program);
  ShowPerformanceScreen(program);
  ClearVideoMemory(program);
  return Phase::kMainScreenDrawing;
}
// -------------------------------------------------------------------------------------------

void ScrollUp(Program& program) {
  // list_top is the pattern number in the first visible row and has to stay within 1..244. At the
  // limit nothing changes and nothing is redrawn.
  uint8_t& top = program.catalogue.list_top;
  if (top <= kFirstListTop) return;
  --top;
  DrawPatternTable(program);
}

void ScrollDown(Program& program) {
  uint8_t& top = program.catalogue.list_top;
  if (top >= kLastListTop) return;
  ++top;
  DrawPatternTable(program);
}

// Does no range check: callers pass a value already limited to 1..244. An unchanged top skips the
// redraw.
void SetListTop(Program& program, uint8_t top) {
  if (program.catalogue.list_top == top) return;
  program.catalogue.list_top = top;
  DrawPatternTable(program);
}

// The reference is to the setting itself. The limits are tested before the addition, because a
// uint8_t at 0 would wrap to 255 on a step down.
void StepVolume(Program& program, uint8_t& volume, int delta) {
  if (delta > 0 && volume >= kMaxVolume) return;
  if (delta < 0 && volume == 0) return;
  volume = static_cast<uint8_t>(volume + delta);
  ShowVolumes(program);
}

void MarksLimitMessage(Program& program) {
  WriteText(program, 44, 43, kColourLightRed, "You may mark only up to 12 patterns.");
  WriteText(program, 46, 54, kColourLightRed, "Press any key");
  WaitForKey(program);
  // The 36 and 13 blanks are the lengths of the two lines above, so a reworded message needs its
  // count changed as well.
  WriteText(program, 44, 43, kColourGrey, std::string(36, ' '));
  WriteText(program, 46, 54, kColourGrey, std::string(13, ' '));
}

// Asks the question of `text` at (44, 46) and erases it afterwards.
bool AskAbout(Program& program, std::string_view question) {
  WriteText(program, 44, 46, kColourLightRed, question);
  const bool yes = ConfirmDialog(program);
  WriteText(program, 44, 46, kColourGrey, std::string(question.size(), ' '));
  return yes;
}

// Activation of the SelectedSpot, the highlight already removed. Returns the next phase when
// the command leaves the main screen.
std::optional<Phase> Activate(Program& program) {
  const uint8_t spot = program.screen.selected_spot;
  if (IsTableSpot(spot)) {
    const uint8_t row = RowOf(spot);
    const TableRow entry = PatternAtRow(program, row);
    const uint8_t n = entry.pattern;
    // Comes before the checks below, so choosing an empty row makes its pattern current even if
    // the command then does nothing.
    SetCurrentPattern(program, n);
    const LibraryTexts& texts = program.catalogue.texts;
    switch (ColumnOf(spot)) {
      case 0:  // RECORD
        // Only an existing pattern needs a yes; an empty row goes straight to recording.
        if (entry.exists && !AskAbout(program, texts.replace_question.view())) return std::nullopt;
        return HandOverRecord(program, row);
      case 1:  // ERASE
        if (!entry.exists) return std::nullopt;
        if (AskAbout(program, texts.erase_question.view())) {
          ErasePattern(program, n);
          DrawPatternTable(program);
        }
        return std::nullopt;
      case 2:  // PLAY
        if (!entry.exists) return std::nullopt;
        ToggleHighlight(program);  // playing shows the highlight
        if (std::optional<Phase> next = HandOverPlay(program, row)) return next;
        ToggleHighlight(program);
        return std::nullopt;
      case 3:  // COMPARE
        if (!entry.exists) return std::nullopt;
        // Unmarking is possible at any count; only marking is limited. With 11 marked the next one
        // makes 12, and with 12 marked the message appears and the table is left as it is.
        if (IsMarked(program, n)) {
          Unmark(program, n);
        } else if (CountMarked(program) < kMaxMarked) {
          Mark(program, n);
        } else {
          MarksLimitMessage(program);
          return std::nullopt;
        }
        DrawPatternTable(program);
        return std::nullopt;
      default:  // REMARK
        HandOverRemark(program, row);
        return std::nullopt;
    }
  }
  switch (spot) {
    case kSpotCompareHeading:
      // A comparison needs at least one marked pattern. The monitor capture is halted before the
      // phase changes.
      if (CountMarked(program) == 0) return std::nullopt;
      HaltCapture(program);
      return Phase::kComparisonStart;
    case kSpotExit:
      // UserExit does not return, so control cannot run on into the help case.
      UserExit(program);
    case kSpotHelp:
      return HandOverHelp(program);
    default:
      return std::nullopt;
  }
}

// The scroll arrows: the focus moves within the visible rows, the list scrolls at the edge.
void ScrollArrow(Program& program, uint8_t arrow_spot) {
  // Stepping by one stays in the same column because the row is checked first: 37 goes up to 36,
  // but 36 is row 0 of COMPARE, so there the list scrolls instead. A focus outside the table stays
  // put and the list scrolls.
  uint8_t& spot = program.screen.selected_spot;
  if (arrow_spot == kSpotScrollUp) {
    if (IsTableSpot(spot) && RowOf(spot) > 0) {
      --spot;
    } else {
      ScrollUp(program);
    }
  } else if (arrow_spot == kSpotScrollDown) {
    if (IsTableSpot(spot) && RowOf(spot) < kRows - 1) {
      ++spot;
    } else {
      ScrollDown(program);
    }
  }
}

// Moves the remembered rows' points with the newest monitor block, smoothed.
void DrawMonitorBlock(Program& program) {
  // SmoothBlock gets the samples as bytes, low byte first, so they are split into this local copy
  // and joined again afterwards. The captured block itself is not changed.
  std::array<uint8_t, 2 * kMonitorBlockSamples> bytes{};
  const auto& block = program.capture.monitor_block;
  for (int i = 0; i < kMonitorBlockSamples; ++i) {
    // The unsigned copy keeps the shift free of sign bits: -2 is 0xFFFE and gives the bytes 0xFE
    // and 0xFF, which the second loop joins to 0xFFFE and casts back to -2.
    const uint16_t word = static_cast<uint16_t>(block[i]);
    bytes[2 * i] = static_cast<uint8_t>(word);
    bytes[2 * i + 1] = static_cast<uint8_t>(word >> 8);
  }
  SmoothBlock(program, bytes);
  std::array<int16_t, kMonitorBlockSamples> smoothed{};
  for (int i = 0; i < kMonitorBlockSamples; ++i) {
    smoothed[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  UpdateInputMonitor(program, smoothed);
}

// One event from PendingKey. Returns the next phase when the main screen is left.
std::optional<Phase> HandleEvent(Program& program, uint16_t key) {
  Settings& settings = program.settings;
  ScreenState& screen = program.screen;
  // The low byte is the character, or 0 for keys without one, or a pseudo key from the mouse. The
  // high byte is then the scan code, or for a pseudo key its operand: a spot, a scroll row or an
  // arrow.
  const uint8_t character = static_cast<uint8_t>(key);
  const uint8_t high = static_cast<uint8_t>(key >> 8);

  // The keys that neither move nor redraw the highlight.
  switch (character) {
    case 's':
    case 'S':
      // Cycles through the three sources: 0, 1, 2 and back to 0.
      settings.source = static_cast<uint8_t>((settings.source + 1) % 3);
      ShowSelectedSource(program);
      return std::nullopt;
    case '>':
    case '.':
      StepVolume(program, settings.input_volume, +1);
      return std::nullopt;
    case '<':
    case ',':
      StepVolume(program, settings.input_volume, -1);
      return std::nullopt;
    case ']':
    case '}':
      StepVolume(program, settings.output_volume, +1);
      return std::nullopt;
    case '[':
    case '{':
      StepVolume(program, settings.output_volume, -1);
      return std::nullopt;
    case 0:
      if (key == keys::kWordF6) {
        // Handled before the highlight is toggled, so the screen is saved with the highlight still
        // on it.
        SaveScreenshot(program, ScreenshotLayout::kMainScreen);
        return std::nullopt;
      }
      break;
    default:
      break;
  }

  // Every other event: the highlight off, the change, the highlight on at the SelectedSpot.
  std::optional<Phase> next;
  // Takes the highlight off the old spot; the toggle at the end puts it on the new one. A path
  // that stays on this screen must run both, or the highlight is inverted from then on.
  ToggleHighlight(program);
  switch (character) {
    case 0:
      switch (keys::ScanCode(key)) {
        case keys::kScanUp:
        case keys::kScanDown:
        case keys::kScanLeft:
        case keys::kScanRight:
        case keys::kScanPageUp:
        case keys::kScanPageDown:
        case keys::kScanHome:
        case keys::kScanEnd:
          MoveFocus(program, key);
          break;
        case keys::kScanF1:
          // F1 only moves the focus to HELP, as Escape below only moves it to EXIT; Enter then
          // carries the command out.
          screen.selected_spot = kSpotHelp;
          break;
        case keys::kScanF5:
          // Leaves with the highlight off and has the whole screen built anew, the graphics mode
          // included.
          return Phase::kMainScreen;
        default:
          break;
      }
      break;
    case keys::kCharEscape:
      screen.selected_spot = kSpotExit;
      break;
    case keys::kCharEnter:
      next = Activate(program);
      break;
    case 'p':
    case 'P':
      next = HandOverPerformance(program);
      break;
    case kPseudoKeySpot:
      if (high <= kSpotHelp) {
        // The first click on a spot selects it, and a click on the spot already selected activates
        // it. Operands above kSpotHelp are ignored.
        if (high == screen.selected_spot) {
          next = Activate(program);
        } else {
          screen.selected_spot = high;
        }
      }
      break;
    case kPseudoKeyScrollRow:
      // Ctrl+B reaches here too, with its scan code as the "row": only 0..11 are rows.
      if (high < kScrollTrackTops.size()) {
        program.catalogue.list_top = kScrollTrackTops[high];
        DrawPatternTable(program);
      }
      break;
    case kPseudoKeyArrow:
      ScrollArrow(program, high);
      break;
    default:
      break;
  }
  // No closing toggle here: the next phase takes over the highlight as the command left it.
  if (next) return next;
  ToggleHighlight(program);
  return std::nullopt;
}

}  // namespace

// Changes selected_spot in place, or scrolls the list under it, and leaves the highlight to the
// caller, which must have turned it off before.
void MoveFocus(Program& program, uint16_t key) {
  uint8_t& spot = program.screen.selected_spot;
  const bool table = IsTableSpot(spot);
  // For a spot outside the table this is a mere remainder. Up and Down therefore deal with the
  // named spots before they look at the row, and the paging keys leave unless the spot is in the
  // table.
  const uint8_t row = RowOf(spot);
  const uint8_t column_top = static_cast<uint8_t>(spot - row);  // row 0 of its column
  uint8_t& top = program.catalogue.list_top;
  switch (keys::ScanCode(key)) {
    case keys::kScanUp:
      if (spot == kSpotExit) {
        spot = kRemarkRow0;
      } else if (spot == kSpotHelp) {
        // The COMPARE column alone has a heading to move up to; from row 0 of the other columns Up
        // scrolls the list.
        spot = kSpotExit;
      } else if (spot == kCompareRow0) {
        spot = kSpotCompareHeading;
      } else if (spot == kSpotCompareHeading || row == 0) {
        ScrollUp(program);
      } else {
        --spot;
      }
      break;
    case keys::kScanDown:
      if (spot == kSpotExit) {
        spot = kSpotHelp;
      } else if (spot == kSpotHelp) {
        spot = kRemarkRow0;
      } else if (spot == kSpotCompareHeading) {
        spot = kCompareRow0;
      } else if (row < kRows - 1) {
        ++spot;
      } else {
        ScrollDown(program);
      }
      break;
    case keys::kScanLeft:
      if (spot == kSpotCompareHeading) {
        spot = kPlayRow0;
      } else if (spot == kSpotExit || spot == kSpotHelp) {
        spot = kRemarkRow0;
      } else if (table) {
        // Wraps within the row: from RECORD in row 5, spot 5, Left goes to 5 + 48 = 53, REMARK in
        // the same row, and Right brings it back.
        spot = ColumnOf(spot) == 0 ? static_cast<uint8_t>(spot + 48)
                                   : static_cast<uint8_t>(spot - kRows);
      }
      break;
    case keys::kScanRight:
      if (!table) {
        spot = kRemarkRow0;
      } else {
        spot = ColumnOf(spot) == 4 ? static_cast<uint8_t>(spot - 48)
                                   : static_cast<uint8_t>(spot + kRows);
      }
      break;
    case keys::kScanPageUp:
      if (!table) break;
      // A page is 12 rows and the focus keeps its row while the list moves: top 20 becomes 8, and
      // 12 or less becomes 1. Only when the list is already at its start does the focus jump to
      // row 0.
      if (top == kFirstListTop) {
        spot = column_top;
      } else {
        SetListTop(program, top <= kRows ? kFirstListTop : static_cast<uint8_t>(top - kRows));
      }
      break;
    case keys::kScanPageDown:
      if (!table) break;
      if (top >= kLastListTop) {
        spot = static_cast<uint8_t>(column_top + kRows - 1);
      } else {
        // Tested before adding, so the top never passes 244: 231 becomes 243, and 232 or more
        // becomes 244.
        SetListTop(program,
                   top >= kLastListTop - kRows ? kLastListTop : static_cast<uint8_t>(top + kRows));
      }
      break;
    case keys::kScanHome:
      if (!table) break;
      SetListTop(program, kFirstListTop);
      spot = column_top;
      break;
    case keys::kScanEnd:
      if (spot == kSpotCompareHeading) spot = kCompareRow11;
      // Asks again instead of using `table`, which was set before the heading was exchanged for
      // spot 47 and would still say false.
      if (!IsTableSpot(spot)) break;
      SetListTop(program, kLastListTop);
      spot = static_cast<uint8_t>(spot - RowOf(spot) + kRows - 1);
      break;
    default:
      break;
  }
}

Phase BuildMainScreen(Program& program, Phase entry) {
  platform::Pc& pc = program.pc;
  const bool mouse = program.hardware.mouse_present != 0;
  if (program.observer != nullptr) program.observer->MainScreenShown();
  // The cases run from the most work to the least, each falling through to the next: kMainScreen
  // does everything, kMainScreenRedraw keeps the video mode, kMainScreenDrawing also keeps the
  // pointer position, and the remaining phases only apply the mixer settings and start the
  // capture. A new step has to go at the level whose entries need it.
  switch (entry) {
    case Phase::kMainScreen:
      EnterGraphicsScreen(program);
      [[fallthrough]];
    case Phase::kMainScreenRedraw:
      if (mouse) pc.MouseSetPosition(kPointerStartX, kPointerStartY);
      [[fallthrough]];
    case Phase::kMainScreenDrawing:
      DrawMainScreen(program);
      if (mouse) pc.MouseShow();
      ResetDsp(program);
      DrawMonitorFrame(program);
      ResetInputMonitor(program);
      [[fallthrough]];
    default:
      ApplyMixerSettings(program);
      StartMonitorCapture(program);
      break;
  }
  return MainMenuLoop(program);
}

Phase MainMenuLoop(Program& program) {
  platform::Pc& pc = program.pc;
  CaptureState& capture = program.capture;
  for (;;) {
    // A host quit request (window closed, a signal, the end of a batch run) is EXIT.
    if (pc.QuitRequested()) UserExit(program);
    // Cleared before the wait, so that a block finished earlier is not taken for a new one.
    capture.block_ready = 0;
    if (WaitForBlock(program)) DrawMonitorBlock(program);
    // Asked again because the request may have come during the wait. UserExit does not return.
    if (pc.QuitRequested()) UserExit(program);
    uint16_t key;
    {
      // Reading and clearing must be one step: an event written between the two would be wiped
      // unseen. The inner braces end the guard before the event is handled.
      InterruptsOff guard(pc);  // the capture handler and the mouse write it at any moment
      key = capture.pending_key;
      capture.pending_key = 0;
    }
    if (key == 0) continue;
    // Drops keys still waiting, so that a dialog opened by this event does not take one of them as
    // its answer.
    EmptyKeyboardBuffer(program);
    if (std::optional<Phase> next = HandleEvent(program, key)) return *next;
  }
}

}  // namespace sonotrace
