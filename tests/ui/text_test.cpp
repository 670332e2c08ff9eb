// Text output in text mode (the start-up report) and in graphics mode.
#include "ui/text.h"

#include <gtest/gtest.h>

#include <string>

#include "screen_fixture.h"
#include "ui/graphics_screen.h"
#include "ui/text_screen.h"

namespace sonotrace {
namespace {

// Runs the text routines on a simulated PC and judges them by what reaches the screen. The text
// mode tests read character and attribute bytes from video memory and check the BIOS cursor; the
// graphics tests read the text back through the fixture. PrintNumber and PrintHex go on from the
// cursor, so their tests clear the screen first, which puts the cursor back at the top.
class TextModeTest : public test_support::ScreenTest {
 protected:
  void SetUp() override { pc.SetVideoMode(0x03); }
  // A cell is two bytes, the character at the even address and its attribute at the next one: row
  // 3, column 10 is cell 250, at 0xB81F4.
  std::string Cells(int row, int column, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
      text.push_back(static_cast<char>(pc.ReadByte(0xB8000 + 2 * (row * 80 + column + i))));
    }
    return text;
  }
  uint8_t Attribute(int row, int column) {
    return pc.ReadByte(0xB8000 + 2 * (row * 80 + column) + 1);
  }
};

TEST_F(TextModeTest, PrintNumberAlignsRightAndSigns) {
  struct Case {
    uint16_t value;
    uint8_t width;
    bool is_signed;
    std::string text;
  };
  // Width is a minimum that counts the sign: -12 in 5 places gets two blanks, and in 1 place it
  // still prints whole. The same 16 bits, 0x8000, print as 32768 or -32768 depending on the flag.
  const Case cases[] = {
      {5, 3, false, "  5"},
      {static_cast<uint16_t>(-12), 1, true, "-12"},
      {static_cast<uint16_t>(-12), 5, true, "  -12"},
      {65535, 1, false, "65535"},
      {65535, 0, true, "-1"},
      {32768, 0, true, "-32768"},
      {32768, 2, false, "32768"},
      {0, 4, true, "   0"},
      {1234, 2, false, "1234"},
  };
  for (const Case& c : cases) {
    ClearTextScreen(program);
    PrintNumber(program, c.value, c.width, c.is_signed);
    EXPECT_EQ(Cells(0, 0, static_cast<int>(c.text.size()) + 1), c.text + " ")
        << c.value << " width " << int{c.width};
  }
}

TEST_F(TextModeTest, PrintHexAndTheDspVersion) {
  ClearTextScreen(program);
  PrintHex(program, 0x220, 3);
  PrintNumber(program, 10, 3, false);  // NumberBase is decimal again
  PrintHex(program, 0xBEEF, 1);
  program.hardware.dsp_major = 4;
  program.hardware.dsp_minor = 5;
  PrintDspVersion(program);
  PutChar(program, ' ');
  program.hardware.dsp_minor = 13;
  PrintDspVersion(program);
  // 4.05 is shown as "4. 5": the minor version right-aligned in two places.
  EXPECT_EQ(Cells(0, 0, 19), "220 10BEEF4. 5 4.13");
}

TEST_F(TextModeTest, PrintAtStopsAtTheDollarAndPrintsInGrey) {
  ClearTextScreen(program);
  SetCellAttributes(program, 3, 10, 20, 0x1E);
  PrintAt(program, 3, 10, "Sound card$ not this");
  PrintText(program, " found$");
  PutCharYellow(program, '!');
  // Ten, six and one characters fill columns 10 to 26. The blank in the 18th cell shows that
  // nothing after the dollar was printed, and the cursor ends in column 27.
  EXPECT_EQ(Cells(3, 10, 18), "Sound card found! ");
  // The teletype keeps the cells' attributes.
  EXPECT_EQ(Attribute(3, 10), 0x1E);
  EXPECT_EQ(pc.bios().cursor_row(), 3);
  EXPECT_EQ(pc.bios().cursor_column(), 27);
}

TEST_F(TextModeTest, ClearAndHideTheCursor) {
  WriteText(program, 24, 70, 0x4F, "corner");
  ClearTextScreen(program);
  EXPECT_EQ(Cells(24, 70, 6), "      ");
  EXPECT_EQ(Attribute(24, 79), 0x07);
  EXPECT_EQ(pc.bios().cursor_row(), 0);
  HideTextCursor(program);
  // Row 25 is just below the last row, 24, so the cursor is out of sight.
  EXPECT_EQ(pc.bios().cursor_row(), 25);
  EXPECT_EQ(pc.bios().cursor_column(), 0);
}

TEST_F(TextModeTest, SetCellAttributesRunsOnAcrossRows) {
  ClearTextScreen(program);
  // 220 cells from cell 1210 end at cell 1429, which is row 17, column 69.
  SetCellAttributes(program, 15, 10, 220, 0x8C);
  EXPECT_EQ(Attribute(15, 9), 0x07);
  EXPECT_EQ(Attribute(15, 10), 0x8C);
  EXPECT_EQ(Attribute(16, 0), 0x8C);
  EXPECT_EQ(Attribute(17, 69), 0x8C);
  EXPECT_EQ(Attribute(17, 70), 0x07);
  EXPECT_EQ(Cells(15, 10, 1), " ") << "characters stay";
  SetCellAttributes(program, 5, 5, 0, 0x8C);
  EXPECT_EQ(Attribute(5, 5), 0x07);
  // A count past the end of the screen stops at its last cell.
  const uint8_t after = pc.ReadByte(0xB8000 + 4000 + 1);
  // Only cells 1998 and 1999 are left here; the attribute of cell 2000 must keep its value.
  SetCellAttributes(program, 24, 78, 500, 0x2A);
  EXPECT_EQ(Attribute(24, 79), 0x2A);
  EXPECT_EQ(pc.ReadByte(0xB8000 + 4000 + 1), after);
}

class GraphicsTextTest : public test_support::ScreenTest {};

TEST_F(GraphicsTextTest, WriteTextHidesThePointerAroundTheWrite) {
  EnterGraphicsScreen(program);
  WriteText(program, 2, 3, kColourWhite, "no mouse");
  // mouse_present is not set yet, so the write must leave the pointer alone.
  EXPECT_EQ(pc.mouse_hides(), 0);
  program.hardware.mouse_present = 0xFF;
  pc.MouseShow();
  WriteText(program, 4, 3, kColourLightRed, "Yes");
  EXPECT_EQ(pc.mouse_hides(), 1);
  EXPECT_EQ(pc.mouse_hide_depth(), 0) << "hides and shows are paired";
  EXPECT_EQ(TextAt(2, 3, 8), "no mouse");
  const auto read = ReadCells(4, 3, 3);
  EXPECT_EQ(read.text, "Yes");
  EXPECT_EQ(read.colours[0], kColourLightRed);
  // The cursor stays where it was.
  EXPECT_EQ(pc.bios().cursor_row(), 0);
  EXPECT_EQ(pc.bios().cursor_column(), 0);
}

TEST_F(GraphicsTextTest, LineBreaksInsideTheTextMoveTheWritingPosition) {
  EnterGraphicsScreen(program);
  WriteText(program, 10, 5, kColourGrey, "one\r\ntwo");
  EXPECT_EQ(TextAt(10, 5, 3), "one");
  // The carriage return goes to column 0, not back to column 5 where the text began.
  EXPECT_EQ(TextAt(11, 0, 3), "two");
}

}  // namespace
}  // namespace sonotrace
