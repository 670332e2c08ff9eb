// The main screen as drawn: every cell of the layout read back from a rendered frame (glyph
// and colour), the dotted monitor frame, and a reviewed picture.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "host/cli/cp866.h"
#include "screens/main_screen/main_screen_fixture.h"
#include "ui/screen_font.h"

namespace sonotrace::test_support {
namespace {

// The layout's texts in UTF-8; ▲ ▼ stand for the arrow characters 30 and 31, ○ for byte 0
// (the dot that fills a remark's free part).
std::string Cp866(std::string_view utf8) {
  std::string out;
  std::size_t at = 0;
  while (at < utf8.size()) {
    std::size_t length = 1;
    const auto lead = static_cast<uint8_t>(utf8[at]);
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    const std::string_view one = utf8.substr(at, length);
    at += length;
    if (one == "▲") {
      out.push_back('\x1E');
    } else if (one == "▼") {
      out.push_back('\x1F');
    } else if (one == "○") {
      out.push_back('\0');
    } else {
      const std::optional<std::string> byte = host::Utf8ToCp866(one);
      EXPECT_TRUE(byte.has_value()) << one;
      if (byte) out += *byte;
    }
  }
  return out;
}

struct Cell {
  uint8_t character = ' ';
  uint8_t colour = 0;  // 0: the cell must be black
  bool checked = false;
};
using Grid = std::array<std::array<Cell, 80>, 48>;

void Put(Grid& grid, int row, int column, int colour, std::string_view utf8) {
  const std::string bytes = Cp866(utf8);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    grid[row][column + i] = {static_cast<uint8_t>(bytes[i]), static_cast<uint8_t>(colour), true};
  }
}

// The main screen with patterns 3 ("Pattern-003") and 7 ("Rising chirp") stored and
// marked, ListTop 1, the focus on PLAY of row 0; `performance` is the 4-character field.
Grid ExpectedLayout(const Program& program, const std::string& performance) {
  Grid grid{};
  // Rows 28..47 and the control panel are checked cell by cell, blanks included.
  for (int row = 0; row < 48; ++row) {
    for (int column = 0; column < 80; ++column) {
      if (row == 0 || row >= 28 || column >= 61) grid[row][column].checked = true;
    }
  }
  Put(grid, 0, 31, 9, "*** SONOTRACE ***");
  Put(grid, 0, 76, 9, "v5.5");
  Put(grid, 28, 1, 7,
      "┌──────┬─────┬────┬───────┬────────────────────────────────┬──────────────────┐");
  Put(grid, 29, 1, 7, "│RECORD│ERASE│PLAY│");
  Put(grid, 29, 20, 15, "COMPARE");
  Put(grid, 29, 27, 7, "│             REMARK             │     CREATED      │");
  Put(grid, 30, 0, 7,
      "▲├──────┼─────┼────┼───────┼────────────────────────────────┼──────────────────┤");
  for (int r = 0; r < 12; ++r) {
    const int row = 31 + r;
    const int n = 1 + r;
    const bool exists = n == 3 || n == 7;
    const int colour = exists ? 15 : 7;
    char number[4];
    std::snprintf(number, sizeof number, "%3d", n);
    Put(grid, row, 0, 7, r == 0 ? "█" : "▒");
    Put(grid, row, 1, 7, "│  ");
    Put(grid, row, 4, colour, number);
    Put(grid, row, 7, 7, " │ ");
    Put(grid, row, 10, colour, number);
    Put(grid, row, 13, 7, " │");
    Put(grid, row, 15, colour, number);
    Put(grid, row, 18, 7, " │  ");
    Put(grid, row, 22, exists ? 15 : 7, exists ? "Yes" : "No ");
    Put(grid, row, 25, 7, "  │");
    std::string remark = n == 7 ? "Rising chirp" : "Pattern-00" + std::to_string(n);
    if (n >= 10) remark = "Pattern-0" + std::to_string(n);
    for (std::size_t i = remark.size(); i < 32; ++i) remark += "○";
    Put(grid, row, 28, colour, remark);
    Put(grid, row, 60, 7, "│");
    const DateTimeStamp& date = program.catalogue.creation_dates[n - 1];
    Put(grid, row, 61, 7, exists ? std::string(date.data(), date.size()) : std::string(18, ' '));
    Put(grid, row, 79, 7, "│");
  }
  Put(grid, 43, 0, 7,
      "▼├──────┴─────┴────┴───────┴────────────┬───────────────────┴──────────────────┘");
  Put(grid, 44, 0, 7, " │ Number of all existing patterns: ");
  Put(grid, 44, 36, 15, "  2");
  Put(grid, 44, 39, 7, " │");
  Put(grid, 45, 0, 7, " │ Number of the selected patterns: ");
  Put(grid, 45, 36, 15, "  2");
  Put(grid, 45, 39, 7, " │");
  Put(grid, 46, 0, 7, " │ Computer's ");
  Put(grid, 46, 14, 14, "p");
  Put(grid, 46, 15, 7, "erformance: (%)     ");
  Put(grid, 46, 35, 15, performance);
  Put(grid, 46, 39, 7, " │");
  Put(grid, 47, 0, 7, " └──────────────────────────────────────┘");

  const char* exit_box[] = {"┌──────┐", "│ EXIT │", "└──────┘"};
  const char* help_box[] = {"┌──────┐", "│ HELP │", "└──────┘"};
  for (int i = 0; i < 3; ++i) Put(grid, 3 + i, 71, 7, exit_box[i]);
  for (int i = 0; i < 3; ++i) Put(grid, 7 + i, 71, 7, help_box[i]);
  Put(grid, 11, 71, 7, "┌──────┐");
  Put(grid, 12, 71, 7, "│SIGNAL│");
  Put(grid, 13, 71, 7, "│");
  Put(grid, 13, 72, 14, "S");
  Put(grid, 13, 73, 7, "OURCE│");
  Put(grid, 14, 71, 7, "├──────┤");
  const char* sources[] = {"LineIn", "  CD  ", " Mic. "};
  for (int i = 0; i < 3; ++i) {
    Put(grid, 15 + i, 71, 7, "│");
    Put(grid, 15 + i, 72, i == 0 ? 15 : 7, sources[i]);
    Put(grid, 15 + i, 78, 7, "│");
  }
  Put(grid, 18, 71, 7, "└──────┘");
  struct Volume {
    int column;
    const char* name;
    const char* up;
    const char* down;
  };
  for (const Volume& v : {Volume{71, "│INPUT │", ">", "<"}, Volume{61, "│OUTPUT│", "]", "["}}) {
    Put(grid, 20, v.column, 7, "┌──────┐");
    Put(grid, 21, v.column, 7, v.name);
    Put(grid, 22, v.column, 7, "│VOLUME│");
    Put(grid, 23, v.column, 7, "├──────┤");
    Put(grid, 24, v.column, 7, "│ ▲ {");
    Put(grid, 24, v.column + 5, 14, v.up);
    Put(grid, 24, v.column + 6, 7, "}│");
    Put(grid, 25, v.column, 7, "│ ");
    Put(grid, 25, v.column + 2, 15, "22");
    Put(grid, 25, v.column + 4, 7, "/31│");
    Put(grid, 26, v.column, 7, "│ ▼ {");
    Put(grid, 26, v.column + 5, 14, v.down);
    Put(grid, 26, v.column + 6, 7, "}│");
    Put(grid, 27, v.column, 7, "└──────┘");
  }
  Put(grid, 26, 3, 1, "Input Signal, 6144 hz / 16 bit (high byte)");
  return grid;
}

// The cells of the frame that differ from the grid; a highlighted cell is the expected one
// with every pixel's colour inverted.
std::vector<std::string> Differences(const std::vector<uint8_t>& frame, const Grid& grid,
                                     int highlight_row, int highlight_first, int highlight_width) {
  std::vector<std::string> out;
  for (int row = 0; row < 48; ++row) {
    for (int column = 0; column < 80; ++column) {
      const Cell& cell = grid[row][column];
      if (!cell.checked) continue;
      const bool inverted = row == highlight_row && column >= highlight_first &&
                            column < highlight_first + highlight_width;
      bool same = true;
      for (int dy = 0; dy < 10 && same; ++dy) {
        const uint8_t bits = kScreenFont[cell.character * kGlyphRows + dy];
        for (int dx = 0; dx < 8; ++dx) {
          uint8_t expected = (bits & (0x80 >> dx)) ? cell.colour : 0;
          if (inverted) expected ^= 15;
          if (CellPixel(frame, row, column, dx, dy) != expected) same = false;
        }
      }
      if (!same) {
        out.push_back(std::to_string(row) + "," + std::to_string(column) + ": 0x" +
                      std::to_string(cell.character) + " in " + std::to_string(cell.colour));
      }
    }
  }
  return out;
}

TEST_F(MainScreenTest, EveryCellOfTheLayoutAndTheMonitorFrame) {
  Start();
  std::vector<uint8_t> frame;
  At(1.0, [&] { frame = run().RenderIndexes(); });
  EXPECT_EQ(RunScript("2 quit\n"), 0);
  ASSERT_EQ(frame.size(), 640u * 480u);

  const uint16_t percent = program().timing.performance[1];  // two marked, MMX
  std::string field =
      percent >= 10000 ? std::to_string(percent / 1000) + "k" : std::to_string(percent);
  while (field.size() < 4) field.insert(field.begin(), ' ');
  Grid grid = ExpectedLayout(program(), field);
  // The mouse pointer, put at (320, 350) by the build, covers these four cells.
  for (int row : {35, 36}) {
    for (int column : {40, 41}) grid[row][column].checked = false;
  }
  EXPECT_EQ(Differences(frame, grid, 31, 15, 4), std::vector<std::string>{});

  // The dotted monitor frame: light blue from the first pixel of each line, then black and
  // light blue in turn; the zero line may carry trace points (green, or cyan over a dot).
  auto at = [&](int x, int y) { return frame[static_cast<std::size_t>(y * 640 + x)]; };
  for (int i = 0; i < 469; ++i) {
    const uint8_t dot = i % 2 == 0 ? 9 : 0;
    EXPECT_EQ(at(12 + i, 18), dot) << i;
    EXPECT_EQ(at(12 + i, 275), dot) << i;
    const uint8_t zero = at(12 + i, 147);
    EXPECT_TRUE(zero == dot || zero == (dot == 9 ? 11 : 10)) << i;
  }
  for (int i = 0; i < 257; ++i) {
    const uint8_t dot = i % 2 == 0 ? 9 : 0;
    // The zero line, drawn last, starts with a dot on the left line.
    EXPECT_EQ(at(12, 18 + i), 18 + i == 147 ? 9 : dot) << i;
    EXPECT_EQ(at(481, 18 + i), dot) << i;
  }
  // One point per trace column, between the frame lines.
  for (int x = 13; x <= 480; ++x) {
    int points = 0;
    for (int y = 19; y <= 274; ++y) points += at(x, y) == 10 || at(x, y) == 11;
    EXPECT_EQ(points, 1) << x;
  }

  ExpectLooksAsReviewed(frame, std::filesystem::path(SONOTRACE_SOURCE_DIR) /
                                   "tests/fixtures/mainscreen/main_screen.png");
}

}  // namespace
}  // namespace sonotrace::test_support
