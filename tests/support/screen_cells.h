// Reading graphics-mode text back from video memory: each cell's glyph found in the program's
// font, and its colour, so that tests compare what the screen shows with the texts it must
// show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices/vga/planes.h"
#include "platform/display.h"

namespace sonotrace::test_support {

struct ScreenCells {
  std::string text;
  std::vector<uint8_t> colours;  // per cell: the glyph's colour, 0 for a blank cell
};

// Decodes `length` cells of text row `row` (10 pixel rows each) from `column` on. A cell that
// shows no glyph of the font in one colour on black reads as '?'; a cell without any lit
// pixel reads as a space.
ScreenCells ReadScreenCells(const platform::VgaPlanes& planes, int row, int column, int length);

// A rendered frame as the 16 palette indexes its pixels show, to compare frames or cells by
// colour number.
std::vector<uint8_t> PaletteIndexes(const platform::Frame& frame);

}  // namespace sonotrace::test_support
