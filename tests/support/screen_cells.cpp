/*
 * Decodes planar video memory back into characters, and rendered pixels back into palette numbers.
 * For each cell the four planes' glyph rows are gathered first; the colour then comes from which
 * planes have lit bits, and the character from matching those bits against the font.
 */
#include "support/screen_cells.h"

#include <algorithm>
#include <array>

#include "platform/devices/vga/palette.h"
#include "ui/screen_font.h"

namespace sonotrace::test_support {

ScreenCells ReadScreenCells(const platform::VgaPlanes& planes, int row, int column, int length) {
  ScreenCells read;
  for (int c = column; c < column + length; ++c) {
    std::array<std::array<uint8_t, kGlyphRows>, 4> bytes{};
    for (int p = 0; p < 4; ++p) {
      for (int r = 0; r < kGlyphRows; ++r) {
        // A scan line is 80 bytes, one per cell: with 10-row glyphs, row 2, column 5, r = 3 gives
        // (20 + 3) * 80 + 5 = 1845.
        bytes[p][r] = planes.Byte(p, static_cast<uint32_t>((row * kGlyphRows + r) * 80 + c));
      }
    }
    std::array<uint8_t, kGlyphRows> bits{};
    uint8_t colour = 0;
    for (int p = 0; p < 4; ++p) {
      // Any lit bit puts a plane into the colour, so planes 0 and 2 give 1 + 4 = 5.
      if (bytes[p] != std::array<uint8_t, kGlyphRows>{}) {
        bits = bytes[p];
        colour |= static_cast<uint8_t>(1 << p);
      }
    }
    // One glyph in one colour: every plane of the colour holds the same bits.
    bool consistent = true;
    for (int p = 0; p < 4; ++p) {
      if ((colour >> p & 1) && bytes[p] != bits) consistent = false;
    }
    char found = '?';
    for (int g = 0; g < kGlyphCount && consistent; ++g) {
      if (std::equal(bits.begin(), bits.end(), kScreenFont.begin() + g * kGlyphRows)) {
        found = static_cast<char>(g);
        break;
      }
    }
    // A blank cell holds no bits at all, which is the space glyph.
    if (colour == 0) found = ' ';
    read.text.push_back(found);
    read.colours.push_back(colour);
  }
  return read;
}

std::vector<uint8_t> PaletteIndexes(const platform::Frame& frame) {
  std::vector<uint8_t> indexes(frame.pixels.size());
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    // The first equal entry wins; a pixel matching none gets the palette's size as its index.
    const auto* found =
        std::find(platform::kVgaPalette.begin(), platform::kVgaPalette.end(), frame.pixels[i]);
    indexes[i] = static_cast<uint8_t>(found - platform::kVgaPalette.begin());
  }
  return indexes;
}

}  // namespace sonotrace::test_support
