// The 80x25 colour text screen of start-up and exit.
#pragma once

#include <cstdint>

#include "program/program.h"

namespace sonotrace {

inline constexpr int kTextScreenRows = 25;
inline constexpr int kTextScreenColumns = 80;

// Cursor to the top left, then 2,000 blanks in attribute 7.
void ClearTextScreen(Program& program);
// The cursor to row 25, below the last line, where it cannot be seen.
void HideTextCursor(Program& program);
// Sets the attribute byte of `count` cells from (row, column) on, continuing on the next
// rows, directly in text memory. Cells past the end of the screen are left alone.
void SetCellAttributes(Program& program, uint8_t row, uint8_t column, uint16_t count,
                       uint8_t attribute);

}  // namespace sonotrace
