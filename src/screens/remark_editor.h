// The remark editor: the REMARK cell of a table row edited in place, in Latin letters or,
// after F9, in the Cyrillic letters of code page 866 typed on the US keyboard positions of
// the standard Russian layout. It changes the Catalogue's Remark directly (no copy, no
// undo) and saves it into the pattern file when the pattern exists.
#pragma once

#include <array>
#include <cstdint>

#include "program/program.h"

namespace sonotrace {

// The code page 866 byte stored for each typed character 0x20..0x7E in RUS mode (entry
// c - 0x20 for character c).
extern const std::array<uint8_t, 95> kCyrillicMap;
// The byte the editor stores for a typed character: the map's entry in RUS mode below 0x7F,
// the character itself otherwise.
uint8_t CyrillicMap(uint8_t character, uint8_t cyrillic_mode);

// Where the remark of table row r starts, and the mode indicator.
inline constexpr uint8_t kRemarkFirstRow = 31;
inline constexpr uint8_t kRemarkColumn = 28;
inline constexpr uint8_t kKeyboardModeRow = 45;
inline constexpr uint8_t kKeyboardModeColumn = 54;

// "LAT/RUS {F9}" with F9 in yellow and the active mode in white.
void ShowKeyboardMode(Program& program);
// Inverts the cell at the BIOS text cursor; a second call restores it.
void InvertCursorCell(Program& program);

// Edits the remark of pattern ListTop + table_row until Enter or a left click anywhere,
// saves it (RewriteRemark) when the pattern exists, shows the pointer again, redraws the
// pattern table and clears PendingKey.
void EditRemark(Program& program, uint8_t table_row);

}  // namespace sonotrace
