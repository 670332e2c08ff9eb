/*
 * Clears and recolours the text screen, using the BIOS for the cursor and the blanks. Attributes
 * are written straight to memory, which leaves the characters as they are.
 */
#include "ui/text_screen.h"

#include "ui/text.h"
#include "ui/vga_registers.h"

namespace sonotrace {

void ClearTextScreen(Program& program) {
  program.pc.SetCursor(0, 0);
  program.pc.WriteCharacter(' ', kColourGrey, kTextScreenRows * kTextScreenColumns);
}

void HideTextCursor(Program& program) { program.pc.SetCursor(kTextScreenRows, 0); }

void SetCellAttributes(Program& program, uint8_t row, uint8_t column, uint16_t count,
                       uint8_t attribute) {
  constexpr uint32_t kCells = kTextScreenRows * kTextScreenColumns;
  const uint32_t first = uint32_t{row} * kTextScreenColumns + column;
  // From row 24, column 78, a count of 5 changes cells 1998 and 1999 and then stops.
  for (uint32_t cell = first; cell < first + count && cell < kCells; ++cell) {
    program.pc.WriteByte(vga::kTextMemory + 2 * cell + 1, attribute);
  }
}

}  // namespace sonotrace
