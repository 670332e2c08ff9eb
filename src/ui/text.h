// Text output through the video BIOS, in both screen modes. Rows and columns count from 0;
// in graphics mode a colour byte with bit 7 set combines the glyph by exclusive or.
#pragma once

#include <cstdint>
#include <string_view>

#include "program/program.h"

namespace sonotrace {

// Colours the program's screens use.
inline constexpr uint8_t kColourBlue = 1;
inline constexpr uint8_t kColourGrey = 7;  // ordinary text
inline constexpr uint8_t kColourLightBlue = 9;
inline constexpr uint8_t kColourLightRed = 12;     // questions and warnings
inline constexpr uint8_t kColourYellow = 14;       // key letters
inline constexpr uint8_t kColourWhite = 15;        // values and emphasis
inline constexpr uint8_t kColourHighlight = 0x8F;  // exclusive or with white

// The program's main text routine: one colour for the whole text, the cursor stays where it
// was; carriage return and line feed move the writing position as on a teletype. The
// pointer is hidden meanwhile.
void WriteText(Program& program, uint8_t row, uint8_t column, uint8_t colour,
               std::string_view text);

// Cursor to (row, column), then the text up to its "$" by teletype in grey.
void PrintAt(Program& program, uint8_t row, uint8_t column, std::string_view text);
// The text up to its "$" at the cursor, by teletype in grey.
void PrintText(Program& program, std::string_view text);
void PutChar(Program& program, uint8_t character);        // teletype, grey
void PutCharYellow(Program& program, uint8_t character);  // teletype, yellow

// The value in NumberBase, right-aligned in at least `width` characters with blanks on the
// left; with is_signed and a negative value (as 16-bit two's complement) a minus sign goes
// before the magnitude. Teletype, grey.
void PrintNumber(Program& program, uint16_t value, uint8_t width, bool is_signed);
// PrintNumber in base 16, unsigned; NumberBase is 10 again afterwards.
void PrintHex(Program& program, uint16_t value, uint8_t width);
// The DSP version of the HardwareConfig: major, a full stop, the minor as two digits.
void PrintDspVersion(Program& program);

}  // namespace sonotrace
