/*
 * Draws two buttons and polls for clicks and keys until one of them settles the question. Clicks
 * arrive as bits in the dialog state, which is shared with the mouse event handler, while keys
 * come from the keyboard buffer. The local selection and the highlight on the screen change
 * together, each time by drawing both buttons afresh. On the way out the buttons are blanked and
 * all waiting input is dropped.
 */
#include "screens/confirm_dialog.h"

#include <string>
#include <string_view>

#include "program/cp866_text.h"
#include "program/key_words.h"
#include "ui/highlight.h"
#include "ui/hot_spots.h"
#include "ui/keyboard.h"
#include "ui/mouse.h"
#include "ui/text.h"

namespace sonotrace {
namespace {

constexpr uint8_t kButtonsRow = 45;
constexpr uint8_t kButtonsColumn = 53;
// Width of both buttons with the gap, 7 + 1 + 6 cells; the erasing at the end relies on it.
constexpr uint8_t kButtonCells = 14;

// The two buttons, compiled into code page 866.
constexpr Cp866Text kButtonsTop("┌─────┐ ┌────┐");
constexpr Cp866Text kButtonsMiddle("│ Yes │ │ No │");
constexpr Cp866Text kButtonsBottom("└─────┘ └────┘");
constexpr std::string_view kButtonRows[] = {kButtonsTop, kButtonsMiddle, kButtonsBottom};

// ToggleHighlight works on the SelectedSpot; the dialog lends it the button's spot.
void ToggleButton(Program& program, uint8_t button_spot) {
  // The main screen's own selection is put back after the toggle, so it survives the dialog.
  const uint8_t saved = program.screen.selected_spot;
  program.screen.selected_spot = button_spot;
  ToggleHighlight(program);
  program.screen.selected_spot = saved;
}

// Writing all three rows first removes the old highlight. Toggling is then applied to plain
// buttons, and exactly one ends up highlighted.
void DrawButtons(Program& program, bool yes_selected) {
  for (uint8_t i = 0; i < 3; ++i) {
    WriteText(program, static_cast<uint8_t>(kButtonsRow + i), kButtonsColumn, kColourLightRed,
              kButtonRows[i]);
  }
  ToggleButton(program, yes_selected ? kSpotYes : kSpotNo);
}

}  // namespace

bool ConfirmDialog(Program& program) {
  platform::Pc& pc = program.pc;
  uint8_t& state = program.screen.dialog_state;
  state = kDialogOpen;
  bool yes_selected = true;
  DrawButtons(program, yes_selected);
  bool answer = false;
  for (;;) {
    const uint8_t clicked = state & (kDialogYesClicked | kDialogNoClicked);
    if (clicked != 0) {
      // Only the click bits are taken out; the rest of the state stays, so the dialog remains open
      // for further clicks.
      state = static_cast<uint8_t>(state & ~(kDialogYesClicked | kDialogNoClicked));
      // If both bits are set, Yes takes precedence.
      const bool clicked_yes = (clicked & kDialogYesClicked) != 0;
      // With Yes selected at first, one click on No merely selects it and a second click there
      // returns false.
      if (clicked_yes == yes_selected) {
        answer = yes_selected;
        break;
      }
      yes_selected = clicked_yes;
      DrawButtons(program, yes_selected);
      continue;
    }
    if (const std::optional<uint16_t> key = pc.PeekKey()) {
      // Only the first waiting key counts; those typed behind it are discarded.
      EmptyKeyboardBuffer(program);
      const uint8_t character = keys::Character(*key);
      const uint8_t scan = keys::ScanCode(*key);
      // With two buttons, Left and Right both simply swap the selection.
      if (character == 0 && (scan == keys::kScanLeft || scan == keys::kScanRight)) {
        yes_selected = !yes_selected;
        DrawButtons(program, yes_selected);
        continue;
      }
      if (character == keys::kCharEscape || character == 'n' || character == 'N') {
        answer = false;
        break;
      }
      if (character == keys::kCharEnter) {
        answer = yes_selected;
        break;
      }
      if (character == 'y' || character == 'Y') {
        answer = true;
        break;
      }
      // Any other key is ignored. The quit request is looked at only on a pass that finds neither
      // click nor key.
      continue;
    }
    // Nobody answers a program that is asked to stop: the question is refused.
    if (pc.QuitRequested()) {
      answer = false;
      break;
    }
    // Reached only when nothing is waiting, so input is handled without a pause.
    pc.Idle();
  }
  const std::string blanks(kButtonCells, ' ');
  for (uint8_t i = 0; i < 3; ++i) {
    WriteText(program, static_cast<uint8_t>(kButtonsRow + i), kButtonsColumn, kColourGrey, blanks);
  }
  // A key can wait here as well as in the keyboard buffer, so both are emptied. Zeroing the state
  // closes the dialog and drops a click that came after the answer.
  program.capture.pending_key = 0;
  state = 0;
  EmptyKeyboardBuffer(program);
  return answer;
}

}  // namespace sonotrace
