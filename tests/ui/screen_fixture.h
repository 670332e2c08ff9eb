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
#include "support/screen_cells.h"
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

  using CellRead = ScreenCells;
  // Decodes `length` cells of graphics-mode text at video memory text row `row`.
  CellRead ReadCells(int row, int column, int length) {
    return ReadScreenCells(pc.vga().planes(), row, column, length);
  }
  std::string TextAt(int row, int column, int length) {
    return ReadCells(row, column, length).text;
  }

  ScreenTestPc pc;
  Program program{pc};
};

}  // namespace sonotrace::test_support
