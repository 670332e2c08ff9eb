/*
 * Turns mouse events into the pending key word or into flag changes, testing the cases in a fixed
 * order. A wait for any key takes a left click first, then the keep-out rectangle pushes the
 * pointer back, and after that a click is looked up as a hot spot. An open dialog accepts just its
 * two buttons; otherwise the spot becomes a key, sometimes with the source setting changed
 * beforehand.
 */
#include "ui/mouse.h"

#include "program/key_words.h"
#include "ui/hot_spots.h"

namespace sonotrace {
namespace {


constexpr uint8_t kSourceKey = 'S';
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 10;

// Replaces the character and keeps the high byte: 0x1C0D with 'S' (0x53) becomes 0x1C53.
void SetPendingLow(Program& program, uint8_t low) {
  uint16_t& key = program.capture.pending_key;
  key = static_cast<uint16_t>((key & 0xFF00) | low);
}

void SetPendingWord(Program& program, uint8_t low, uint8_t high) {
  program.capture.pending_key = static_cast<uint16_t>(high << 8 | low);
}

}  // namespace

// clang-format off
const std::array<uint16_t, 32> kPointerShape = {
    // Screen mask (AND).
    0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F,
    0x003F, 0x003F, 0x01FF, 0x10FF, 0x30FF, 0xF87F, 0xF87F, 0xFC7F,
    // Cursor mask (XOR).
    0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
    0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000,
};
// clang-format on

void MouseEventHandler(Program& program, uint16_t events, uint16_t x, uint16_t y) {
  const bool left_press = (events & platform::kMouseLeftPressed) != 0;
  ScreenState& screen = program.screen;
  if (screen.waiting_for_key == 1 && left_press) {
    screen.waiting_for_key = 0;  // the click ends a wait for any key, and nothing more
    return;
  }
  // This runs for plain movement too, and a left press in the rectangle is dropped. At (480, 100)
  // the right edge is 8 away and the bottom 176, so the pointer goes to (488, 100).
  if (x <= kKeepOutRight && y <= kKeepOutBottom) {
    // Onto the nearer edge; on a tie the bottom one.
    if (kKeepOutRight - x >= kKeepOutBottom - y) {
      program.pc.MouseSetPosition(x, kKeepOutBottom);
    } else {
      program.pc.MouseSetPosition(kKeepOutRight, y);
    }
    return;
  }
  if (!left_press) return;
  // Pixels become text cells before the lookup: (639, 479) is column 79, row 47, so both fit a
  // byte on this screen.
  const std::optional<uint8_t> found =
      FindHotSpot(static_cast<uint8_t>(y / kCellHeight), static_cast<uint8_t>(x / kCellWidth));
  if (!found) return;
  const uint8_t spot = *found;
  if (screen.dialog_state & kDialogOpen) {
    if (spot == kSpotYes) screen.dialog_state |= kDialogYesClicked;
    if (spot == kSpotNo) screen.dialog_state |= kDialogNoClicked;
    return;
  }
  if (spot <= kSpotHelp) {
    // A click on the spot that is already selected acts as Enter; a click on another one passes
    // its index on in the high byte.
    if (spot == screen.selected_spot) {
      SetPendingLow(program, keys::kCharEnter);
    } else {
      SetPendingWord(program, kPseudoKeySpot, spot);
    }
    return;
  }
  switch (spot) {
    case kSpotSignal:
    case kSpotSource:
      SetPendingLow(program, kSourceKey);
      break;
    // The menu's "S" moves the source on by one, so each line sets the one before it.
    case kSpotLineIn:
      program.settings.source = kSourceMicrophone;
      SetPendingLow(program, kSourceKey);
      break;
    case kSpotCd:
      program.settings.source = kSourceLineIn;
      SetPendingLow(program, kSourceKey);
      break;
    case kSpotMic:
      program.settings.source = kSourceCd;
      SetPendingLow(program, kSourceKey);
      break;
    case kSpotInputUp:
      SetPendingLow(program, '>');
      break;
    case kSpotInputDown:
      SetPendingLow(program, '<');
      break;
    case kSpotPerformance:
      SetPendingLow(program, 'p');
      break;
    case kSpotScrollUp:
    case kSpotScrollDown:
      SetPendingWord(program, kPseudoKeyArrow, spot);
      break;
    case kSpotOutputUp:
      SetPendingLow(program, ']');
      break;
    case kSpotOutputDown:
      SetPendingLow(program, '[');
      break;
    default:
      // Spot 73 gives table row 0 and spot 84 gives row 11.
      if (spot >= kSpotFirstScrollCell && spot <= kSpotLastScrollCell) {
        SetPendingWord(program, kPseudoKeyScrollRow,
                       static_cast<uint8_t>(spot - kSpotFirstScrollCell));
      }
      break;  // Yes and No outside the dialog do nothing
  }
}

// The returned function holds a reference, so the program object must outlive its use by the
// driver. Presses are recognised from the event bits, which is why the button state is ignored.
platform::MouseEventHandler BindMouseEventHandler(Program& program) {
  return [&program](uint16_t events, uint16_t /*buttons*/, uint16_t x, uint16_t y) {
    MouseEventHandler(program, events, x, y);
  };
}

void HidePointer(Program& program) {
  if (program.hardware.mouse_present) program.pc.MouseHide();
}

void ShowPointer(Program& program) {
  if (program.hardware.mouse_present) program.pc.MouseShow();
}

}  // namespace sonotrace
