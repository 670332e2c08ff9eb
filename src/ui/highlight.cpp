/*
 * Draws the focus inversion and the timed progress bar. The inversion keeps no state of its own,
 * so selected_spot must stay the same between the call that draws it and the call that removes it.
 */
#include "ui/highlight.h"

#include "ui/hot_spots.h"
#include "ui/keyboard.h"
#include "ui/mouse.h"
#include "ui/text.h"

namespace sonotrace {
namespace {

constexpr uint8_t kFullBlock = 0xDB;
constexpr uint8_t kLightShade = 0xB0;
constexpr uint8_t kBarRow = 45;
constexpr uint8_t kBarColumn = 45;
constexpr uint8_t kBarCells = 30;
constexpr uint32_t kCellWaitMicroseconds = 99'999;

}  // namespace

void ToggleHighlight(Program& program) {
  // An index beyond the table selects no spot, and nothing is drawn.
  if (program.screen.selected_spot >= kHotSpotCount) return;
  const HotSpot& spot = kHotSpotTable[program.screen.selected_spot];
  // The pointer is hidden meanwhile so that it does not mix with the cells being inverted.
  HidePointer(program);
  program.pc.SetCursor(spot.row, spot.first_column);
  program.pc.WriteCharacter(kFullBlock, kColourHighlight, spot.width);
  ShowPointer(program);
}

void ShowProgressBar(Program& program) {
  const char shade[] = {static_cast<char>(kLightShade)};
  const char block[] = {static_cast<char>(kFullBlock)};
  for (uint8_t i = 0; i < kBarCells; ++i) {
    WriteText(program, kBarRow, kBarColumn + i, kColourWhite, std::string_view(shade, 1));
  }
  for (uint8_t i = 0; i < kBarCells; ++i) {
    WriteText(program, kBarRow, kBarColumn + i, kColourWhite, std::string_view(block, 1));
    EmptyKeyboardBuffer(program);
    // 30 waits of 99,999 microseconds make just under 3 s.
    program.pc.Wait(kCellWaitMicroseconds);
  }
  WriteText(program, kBarRow, kBarColumn, kColourGrey,
            std::string_view("                              ", kBarCells));
}

}  // namespace sonotrace
