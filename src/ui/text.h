// Text on the graphics screen's TextGrid (or the text screen) through the video BIOS.
#pragma once

#include <cstdint>
#include <string_view>

namespace sonotrace {

struct Program;

// Writes `text` at (row, column) in `colour`. The mouse pointer, when there is one, is
// hidden around the write so the BIOS does not draw under it.
void WriteText(Program& program, uint8_t row, uint8_t column, uint8_t colour,
               std::string_view text);

}  // namespace sonotrace
