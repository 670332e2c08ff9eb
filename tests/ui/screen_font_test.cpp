// The font: its telling glyphs, where letters stand in the cell, and box-drawing glyphs that
// join their neighbours across all ten rows.
#include "ui/screen_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "screen_fixture.h"
#include "support/run_command.h"
#include "ui/graphics_screen.h"
#include "ui/text.h"

namespace sonotrace {
namespace {

uint8_t Row(int glyph, int row) { return kScreenFont[glyph * kGlyphRows + row]; }

TEST(ScreenFont, TellingGlyphsAreExact) {
  for (int row = 0; row < kGlyphRows; ++row) {
    EXPECT_EQ(Row(0xB0, row), row % 2 == 0 ? 0x88 : 0x22) << "light shade row " << row;
    EXPECT_EQ(Row(0xDB, row), 0xFF) << "full block row " << row;
    EXPECT_EQ(Row(0xB3, row), 0x18) << "vertical line row " << row;
    EXPECT_EQ(Row(0xC4, row), row == 5 ? 0xFF : 0x00) << "horizontal line row " << row;
  }
}

// Capitals and digits stand on rows 1..8, so rows 0 and 9 keep text lines apart; only tails
// reach row 9 and only the diaeresis row 0.
TEST(ScreenFont, LettersStandOnRowsOneToEight) {
  std::string upright = "ABCDEFGHIJKLMNOPRSTUVWXYZ0123456789";
  for (int c = 0x80; c <= 0x9F; ++c) {
    if (c != 0x84 && c != 0x96 && c != 0x99) upright.push_back(static_cast<char>(c));  // Д Ц Щ
  }
  for (char ch : upright) {
    const int glyph = static_cast<uint8_t>(ch);
    EXPECT_EQ(Row(glyph, 0), 0) << "glyph 0x" << std::hex << glyph << " row 0";
    EXPECT_EQ(Row(glyph, 9), 0) << "glyph 0x" << std::hex << glyph << " row 9";
    EXPECT_NE(Row(glyph, 1), 0) << "glyph 0x" << std::hex << glyph << " reaches row 1";
    EXPECT_NE(Row(glyph, 8), 0) << "glyph 0x" << std::hex << glyph << " stands on row 8";
  }
  // Descenders and tails: g j p q y, small Cyrillic er and u, and the capitals with tails.
  for (int glyph :
       {int{'g'}, int{'j'}, int{'p'}, int{'q'}, int{'y'}, 0xE0, 0xE3, 0x84, 0x96, 0x99}) {
    EXPECT_NE(Row(glyph, 9), 0) << "glyph 0x" << std::hex << glyph << " has a tail";
  }
  EXPECT_NE(Row(0xF0, 0), 0) << "the capital with diaeresis shows its dots on row 0";
  for (int glyph = 0x20; glyph < 0x7F; ++glyph) {
    EXPECT_EQ(Row(glyph, 0), 0) << "glyph 0x" << std::hex << glyph;
  }
  // Every printable glyph apart from the space shows something.
  for (int glyph = 0x21; glyph < 0xFF; ++glyph) {
    bool ink = false;
    for (int row = 0; row < kGlyphRows; ++row) ink = ink || Row(glyph, row) != 0;
    EXPECT_TRUE(ink) << "glyph 0x" << std::hex << glyph;
  }
  // Glyph 0, the free part of a remark field, is one dot low in the cell.
  int dots = 0;
  for (int row = 0; row < 8; ++row) dots += __builtin_popcount(Row(0, row));
  EXPECT_EQ(dots, 0);
  EXPECT_EQ(__builtin_popcount(Row(0, 8)) + __builtin_popcount(Row(0, 9)), 1);
}

// Two codes share a glyph only where a Latin and a Cyrillic letter look alike (and the two
// blanks), so no symbol stands in for another (an arrow for a triangle, a frame piece for a
// letter).
TEST(ScreenFont, OnlyLookalikeLettersShareAGlyph) {
  const std::set<std::pair<int, int>> lookalikes = {
      {0x20, 0xFF}, {'A', 0x80}, {'B', 0x82}, {'C', 0x91}, {'E', 0x85}, {'H', 0x8D}, {'K', 0x8A},
      {'M', 0x8C},  {'O', 0x8E}, {'P', 0x90}, {'T', 0x92}, {'X', 0x95}, {'a', 0xA0}, {'c', 0xE1},
      {'e', 0xA5},  {'o', 0xAE}, {'p', 0xE0}, {'x', 0xE5}, {'y', 0xE3}};
  for (int a = 0; a < kGlyphCount; ++a) {
    for (int b = a + 1; b < kGlyphCount; ++b) {
      const bool same = std::equal(kScreenFont.begin() + a * kGlyphRows,
                                   kScreenFont.begin() + (a + 1) * kGlyphRows,
                                   kScreenFont.begin() + b * kGlyphRows);
      EXPECT_EQ(same, lookalikes.count({a, b}) == 1)
          << "glyphs 0x" << std::hex << a << " and 0x" << b;
    }
  }
}

// Each box-drawing glyph meets its neighbours: an arm that goes up shows its line(s) in row
// 0, down in row 9, left in column 0, right in column 7, and a side without an arm is clear.
TEST(ScreenFont, BoxDrawingGlyphsJoinAcrossCells) {
  enum Arm { kNone = 0, kLight = 1, kDouble = 2 };
  struct Box {
    int glyph;
    Arm up, down, left, right;
  };
  // clang-format off
  const Box boxes[] = {
      {0xB3, kLight, kLight, kNone, kNone},     {0xB4, kLight, kLight, kLight, kNone},
      {0xB5, kLight, kLight, kDouble, kNone},   {0xB6, kDouble, kDouble, kLight, kNone},
      {0xB7, kNone, kDouble, kLight, kNone},    {0xB8, kNone, kLight, kDouble, kNone},
      {0xB9, kDouble, kDouble, kDouble, kNone}, {0xBA, kDouble, kDouble, kNone, kNone},
      {0xBB, kNone, kDouble, kDouble, kNone},   {0xBC, kDouble, kNone, kDouble, kNone},
      {0xBD, kDouble, kNone, kLight, kNone},    {0xBE, kLight, kNone, kDouble, kNone},
      {0xBF, kNone, kLight, kLight, kNone},     {0xC0, kLight, kNone, kNone, kLight},
      {0xC1, kLight, kNone, kLight, kLight},    {0xC2, kNone, kLight, kLight, kLight},
      {0xC3, kLight, kLight, kNone, kLight},    {0xC4, kNone, kNone, kLight, kLight},
      {0xC5, kLight, kLight, kLight, kLight},   {0xC6, kLight, kLight, kNone, kDouble},
      {0xC7, kDouble, kDouble, kNone, kLight},  {0xC8, kDouble, kNone, kNone, kDouble},
      {0xC9, kNone, kDouble, kNone, kDouble},   {0xCA, kDouble, kNone, kDouble, kDouble},
      {0xCB, kNone, kDouble, kDouble, kDouble}, {0xCC, kDouble, kDouble, kNone, kDouble},
      {0xCD, kNone, kNone, kDouble, kDouble},   {0xCE, kDouble, kDouble, kDouble, kDouble},
      {0xCF, kLight, kNone, kDouble, kDouble},  {0xD0, kDouble, kNone, kLight, kLight},
      {0xD1, kNone, kLight, kDouble, kDouble},  {0xD2, kNone, kDouble, kLight, kLight},
      {0xD3, kDouble, kNone, kNone, kLight},    {0xD4, kLight, kNone, kNone, kDouble},
      {0xD5, kNone, kLight, kNone, kDouble},    {0xD6, kNone, kDouble, kNone, kLight},
      {0xD7, kDouble, kDouble, kLight, kLight}, {0xD8, kLight, kLight, kDouble, kDouble},
      {0xD9, kLight, kNone, kLight, kNone},     {0xDA, kNone, kLight, kNone, kLight},
  };
  // clang-format on
  const uint8_t vertical[] = {0x00, 0x18, 0x36};  // the columns a vertical arm occupies
  auto column_bits = [](int glyph, int bit) {
    uint16_t rows = 0;
    for (int row = 0; row < kGlyphRows; ++row) {
      if (Row(glyph, row) >> (7 - bit) & 1) rows |= static_cast<uint16_t>(1 << row);
    }
    return rows;
  };
  const uint16_t horizontal[] = {0, 1 << 5, 1 << 4 | 1 << 6};  // the rows a horizontal arm uses
  for (const Box& box : boxes) {
    SCOPED_TRACE(testing::Message() << "glyph 0x" << std::hex << box.glyph);
    EXPECT_EQ(Row(box.glyph, 0), vertical[box.up]);
    EXPECT_EQ(Row(box.glyph, 9), vertical[box.down]);
    EXPECT_EQ(column_bits(box.glyph, 0), horizontal[box.left]);
    EXPECT_EQ(column_bits(box.glyph, 7), horizontal[box.right]);
  }
}

// The committed table is what the converter makes of the console font, when that font is
// installed (tools/setup.sh installs it).
TEST(ScreenFont, TableMatchesItsConverter) {
  const std::filesystem::path font = "/usr/share/consolefonts/Uni2-VGA8.psf.gz";
  const std::filesystem::path python = test_support::FindPython();
  if (!std::filesystem::exists(font) || python.empty()) {
    GTEST_SKIP() << "the console font or python3 is not installed";
  }
  const std::filesystem::path output =
      std::filesystem::temp_directory_path() / "sonotrace_screen_font_check.cpp";
  const std::string command = python.string() +
                              " " SONOTRACE_SOURCE_DIR "/tools/make_screen_font.py --output " +
                              output.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto slurp = [](const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  EXPECT_EQ(slurp(output), slurp(SONOTRACE_SOURCE_DIR "/src/ui/screen_font_data.cpp"));
  std::filesystem::remove(output);
}

class GraphicsScreenTest : public test_support::ScreenTest {};

// The font goes to the video BIOS for 48 rows, so text cell (r, c) is pixels 8c.., 10r..
TEST_F(GraphicsScreenTest, TextCellsUseTheFont) {
  EnterGraphicsScreen(program);
  WriteText(program, 47, 78, kColourWhite, "\xDB");
  WriteText(program, 0, 0, kColourYellow, "A");
  for (int row = 0; row < kGlyphRows; ++row) {
    for (int bit = 0; bit < 8; ++bit) {
      EXPECT_EQ(Pixel(624 + bit, 470 + row), 15);
      EXPECT_EQ(Pixel(bit, row), (kScreenFont['A' * kGlyphRows + row] >> (7 - bit) & 1) ? 14 : 0);
    }
  }
  EXPECT_EQ(TextAt(0, 0, 1), "A");
}

}  // namespace
}  // namespace sonotrace
