// The program on the screen test PC, with readers for what the screen shows: pixel colours
// from the planes, text cells decoded back through the font, rendered frames as colour
// indexes.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices/vga/palette.h"
#include "program/program.h"
#include "support/screen_test_pc.h"
#include "ui/screen_font.h"

namespace sonotrace::test_support {

class ScreenTest : public ::testing::Test {
 protected:
  // The colour index of video memory pixel (x, y); rows past 479 are video memory too.
  uint8_t Pixel(uint32_t x, uint32_t y) {
    return pc.vga().planes().PixelColour(y * 80 + x / 8, static_cast<int>(x % 8));
  }

  // The 16 colour indexes of a rendered frame, row by row.
  static std::vector<uint8_t> Indexes(const platform::Frame& frame) {
    std::vector<uint8_t> indexes(frame.pixels.size());
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
      int found = -1;
      for (int c = 0; c < 16; ++c) {
        if (platform::kVgaPalette[c] == frame.pixels[i]) found = c;
      }
      EXPECT_GE(found, 0) << "pixel " << i << " is no VGA colour";
      indexes[i] = static_cast<uint8_t>(found);
    }
    return indexes;
  }

  struct CellRead {
    std::string text;
    std::vector<uint8_t> colours;  // per cell: the glyph's colour, 0 for a blank cell
  };
  // Decodes `length` cells of graphics-mode text at video memory text row `row` (10 pixel
  // rows each) by finding each cell's glyph in the font. A cell that shows no glyph of the
  // font in one colour on black reads as '?'.
  CellRead ReadCells(int row, int column, int length) {
    CellRead read;
    for (int c = column; c < column + length; ++c) {
      std::array<std::array<uint8_t, kGlyphRows>, 4> planes{};
      for (int p = 0; p < 4; ++p) {
        for (int r = 0; r < kGlyphRows; ++r) {
          planes[p][r] =
              pc.vga().planes().Byte(p, static_cast<uint32_t>((row * kGlyphRows + r) * 80 + c));
        }
      }
      std::array<uint8_t, kGlyphRows> bits{};
      uint8_t colour = 0;
      for (int p = 0; p < 4; ++p) {
        if (planes[p] != std::array<uint8_t, kGlyphRows>{}) {
          bits = planes[p];
          colour |= static_cast<uint8_t>(1 << p);
        }
      }
      bool consistent = true;
      for (int p = 0; p < 4; ++p) {
        if ((colour >> p & 1) && planes[p] != bits) consistent = false;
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
  std::string TextAt(int row, int column, int length) {
    return ReadCells(row, column, length).text;
  }

  ScreenTestPc pc;
  Program program{pc};
};

}  // namespace sonotrace::test_support
