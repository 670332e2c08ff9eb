// The video BIOS services: mode set, text output in both modes, pixels.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/devices/vga/text_font.h"
#include "platform/devices/vga/vga_fixture.h"

namespace sonotrace::platform {
namespace {

using test_support::VgaFixture;

// The mode has 480 pixel rows, so a height of 10 gives the 48 text rows passed to
// LoadGraphicsFont, and text row r begins at pixel row r * 10.
constexpr int kGlyphHeight = 10;

// An 8x10 font whose every glyph row is distinct (so a misplaced row shows), with the full
// block 0xDB solid as in the program's font.
std::vector<uint8_t> TestFont() {
  std::vector<uint8_t> font(256 * kGlyphHeight);
  for (int c = 0; c < 256; ++c) {
    for (int r = 0; r < kGlyphHeight; ++r) {
      // The set low bit keeps every glyph row from being blank, the space included. For 'A' (65),
      // row 0 is 455 cut to 8 bits, 0xC7, and row 1 is 484, giving 0xE4 and then 0xE5.
      font[static_cast<std::size_t>(c * kGlyphHeight + r)] =
          static_cast<uint8_t>(c == 0xDB ? 0xFF : (c * 7 + r * 29) | 0x01);
    }
  }
  return font;
}

// The VGA sits in the base class so that it is constructed before the BIOS that is given it, and
// destroyed after it.
struct BiosFixture : VgaFixture {
  VideoBios bios{vga};

  // The mode set comes first because it leaves the 8x16 font active; the 10-row font has to be
  // loaded after it.
  void EnterGraphics() {
    bios.SetVideoMode(VideoBios::kGraphicsMode);
    const std::vector<uint8_t> font = TestFont();
    bios.LoadGraphicsFont(font, kGlyphHeight, 48);
  }
  // Reads the planes directly, so drawing is checked without relying on ReadPixel. Each row takes
  // 80 bytes of 8 pixels, with pixel 0 leftmost: (85, 200) is byte 16010, pixel 5.
  uint8_t Pixel(int x, int y) const {
    return vga.planes().PixelColour(static_cast<uint32_t>(y * 80 + x / 8), x % 8);
  }
  // Planes are appended in order, so plane p starts at p * kPlaneBytes and an offset below
  // kPlaneBytes indexes plane 0.
  std::vector<uint8_t> AllPlanes() const {
    std::vector<uint8_t> bytes;
    for (int p = 0; p < 4; ++p) {
      for (uint32_t i = 0; i < VgaPlanes::kPlaneBytes; ++i)
        bytes.push_back(vga.planes().Byte(p, i));
    }
    return bytes;
  }
};

TEST(VideoBiosText, ModeSetClearsTheScreenAndHomesTheCursor) {
  BiosFixture f;
  // Byte 500 is the character of row 3, column 10: (3 * 80 + 10) * 2.
  f.text_memory[500] = 'x';
  f.bios.SetCursor(7, 9);
  f.bios.SetVideoMode(VideoBios::kTextMode);
  EXPECT_EQ(f.TextCharacter(3, 10), ' ');
  EXPECT_EQ(f.TextAttribute(24, 79), 0x07);
  EXPECT_EQ(f.bios.cursor_row(), 0);
  EXPECT_EQ(f.bios.cursor_column(), 0);
  EXPECT_FALSE(f.vga.attribute().graphics_mode());
  EXPECT_TRUE(f.vga.attribute().blink_enabled());
}

TEST(VideoBiosText, WriteStringSetsAttributesAndLeavesTheCursor) {
  BiosFixture f;
  f.bios.SetCursor(20, 0);
  f.bios.WriteString(15, 1, 0x8C, "WARNING:");
  f.bios.WriteString(3, 78, 0x0F, "ab\r\ncd");
  EXPECT_EQ(f.TextCharacter(15, 1), 'W');
  EXPECT_EQ(f.TextCharacter(15, 8), ':');
  EXPECT_EQ(f.TextAttribute(15, 8), 0x8C);
  // The string fills columns 1 to 8, so column 9 must keep its old attribute. No mode is set in
  // this test, yet it counts on blank cells with 0x07, not the zeros the vector starts with.
  EXPECT_EQ(f.TextAttribute(15, 9), 0x07);
  // "ab" wraps from column 79 onto row 4; CR LF then starts row 5.
  EXPECT_EQ(f.TextCharacter(3, 78), 'a');
  EXPECT_EQ(f.TextCharacter(3, 79), 'b');
  EXPECT_EQ(f.TextCharacter(4, 0), ' ');
  EXPECT_EQ(f.TextCharacter(5, 0), 'c');
  EXPECT_EQ(f.TextAttribute(5, 1), 0x0F);
  EXPECT_EQ(f.bios.cursor_row(), 20);
  EXPECT_EQ(f.bios.cursor_column(), 0);
}

// The first row and column are where the cursor is put; cursor_row and cursor_column are where it
// must be after the text.
struct TeletypeCase {
  const char* name;
  uint8_t row;
  uint8_t column;
  std::string text;
  uint8_t cursor_row;
  uint8_t cursor_column;
};

TEST(VideoBiosText, TeletypeMovesTheCursorAsATerminal) {
  // clang-format off
  const TeletypeCase cases[] = {
      {"plain", 6, 24, "Present", 6, 31},
      {"carriage return and line feed", 2, 10, "ab\r\nc", 3, 1},
      {"backspace steps back without erasing", 2, 10, "ab\b", 2, 11},
      {"backspace stops at column 0", 2, 0, "\b\b", 2, 0},
      {"bell is ignored", 2, 10, "\a", 2, 10},
      {"wraps at column 80", 2, 79, "xy", 3, 1},
  };
  // clang-format on
  for (const auto& c : cases) {
    // A new fixture for each case keeps text and cursor from carrying over.
    BiosFixture f;
    f.bios.SetCursor(c.row, c.column);
    for (const char ch : c.text) f.bios.Teletype(static_cast<uint8_t>(ch), 7);
    EXPECT_EQ(f.bios.cursor_row(), c.cursor_row) << c.name;
    EXPECT_EQ(f.bios.cursor_column(), c.cursor_column) << c.name;
    // The hardware cursor follows.
    EXPECT_EQ(f.vga.crtc().cursor_location(), c.cursor_row * 80 + c.cursor_column) << c.name;
  }
}

TEST(VideoBiosText, TeletypeKeepsTheCellAttributeAndLeavesBackspacedText) {
  BiosFixture f;
  // Odd bytes hold attributes: this is the one for row 2, column 10, where 'a' will land.
  f.text_memory[(2 * 80 + 10) * 2 + 1] = 0x1E;
  f.bios.SetCursor(2, 10);
  // The colour argument 0x0C must have no effect in text mode. The backspace returns to column 11,
  // so 'c' replaces 'b'.
  for (const char ch : std::string("ab\bc")) f.bios.Teletype(static_cast<uint8_t>(ch), 0x0C);
  EXPECT_EQ(f.TextCharacter(2, 10), 'a');
  EXPECT_EQ(f.TextAttribute(2, 10), 0x1E);
  EXPECT_EQ(f.TextCharacter(2, 11), 'c');
  EXPECT_EQ(f.TextAttribute(2, 11), 0x07);
}

TEST(VideoBiosText, LineFeedOnTheLastRowScrollsTheScreen) {
  BiosFixture f;
  f.bios.WriteString(0, 0, 0x4F, "top");
  f.bios.WriteString(1, 0, 0x1E, "second");
  f.bios.SetCursor(24, 0);
  for (const char ch : std::string("last\r\nnew")) f.bios.Teletype(static_cast<uint8_t>(ch), 7);
  EXPECT_EQ(f.TextCharacter(0, 0), 's');
  EXPECT_EQ(f.TextAttribute(0, 0), 0x1E);
  EXPECT_EQ(f.TextCharacter(23, 0), 'l');
  EXPECT_EQ(f.TextCharacter(24, 0), 'n');
  // "last" had its 't' in this column, so a blank here shows that the scroll cleared the new
  // bottom row.
  EXPECT_EQ(f.TextCharacter(24, 3), ' ');
  EXPECT_EQ(f.TextAttribute(24, 3), 0x07);
  EXPECT_EQ(f.bios.cursor_row(), 24);
  EXPECT_EQ(f.bios.cursor_column(), 3);
  // Writing past column 79 of the last row scrolls as well.
  f.bios.SetCursor(24, 79);
  f.bios.Teletype('z', 7);
  // The character is stored at row 24 first and the scroll then carries it up to row 23.
  EXPECT_EQ(f.TextCharacter(23, 79), 'z');
  EXPECT_EQ(f.bios.cursor_row(), 24);
  EXPECT_EQ(f.bios.cursor_column(), 0);
}

TEST(VideoBiosText, WriteCharacterRepeatsWithAttributeAndKeepsTheCursor) {
  BiosFixture f;
  f.bios.SetCursor(24, 78);
  f.bios.WriteCharacter(0xDB, 0x8C, 3);  // runs on into the memory after the screen
  EXPECT_EQ(f.TextCharacter(24, 78), 0xDB);
  EXPECT_EQ(f.TextAttribute(24, 79), 0x8C);
  // Cell 24 * 80 + 78 is 1998, so the third repeat is cell 2000, at byte 4000, just past the 80x25
  // screen. The repeat neither wraps nor scrolls.
  EXPECT_EQ(f.text_memory[4000], 0xDB);
  EXPECT_EQ(f.bios.cursor_column(), 78);
}

TEST(VideoBiosGraphics, ModeSetResetsWhatTheModeDefines) {
  BiosFixture f;
  f.bios.SetVideoMode(VideoBios::kGraphicsMode);
  // The comparison screen's settings, then a return to the main screen's mode set.
  f.Crtc(VgaCrtc::kStartAddressHigh, 0x2C);
  f.Crtc(VgaCrtc::kLineCompare, 0x50);
  f.Crtc(VgaCrtc::kMaxScanLine, 0x00);
  f.Attribute(VgaAttributeController::kModeControl, 0x21);
  f.Attribute(VgaAttributeController::kHorizontalPanning, 3);
  f.Graphics(VgaGraphicsController::kMode, 0x01);
  f.Graphics(VgaGraphicsController::kBitMask, 0x10);
  f.Sequencer(VgaSequencer::kMapMask, 0x04);
  // Leaves a lit pixel behind, so that reading 0 after the second mode set proves display memory
  // was cleared.
  f.bios.WritePixel(10, 10, 12);
  f.bios.SetVideoMode(VideoBios::kGraphicsMode);
  EXPECT_EQ(f.vga.crtc().start_address(), 0);
  EXPECT_EQ(f.vga.crtc().line_compare(), VgaCrtc::kLineCompareOff);
  EXPECT_EQ(f.vga.attribute().mode_control(), 0x01);
  EXPECT_EQ(f.vga.attribute().pixel_panning(), 0);
  EXPECT_TRUE(f.vga.attribute().palette_address_source());
  EXPECT_EQ(f.vga.graphics().write_mode(), 0);
  EXPECT_EQ(f.vga.graphics().bit_mask(), 0xFF);
  EXPECT_EQ(f.vga.sequencer().map_mask(), 0x0F);
  EXPECT_EQ(f.bios.ReadPixel(10, 10), 0);
  EXPECT_EQ(f.bios.character_height(), 16) << "the 8x16 font until a graphics font is loaded";
}

TEST(VideoBiosGraphics, WriteCharacterDrawsTheGlyphOnABlackCell) {
  BiosFixture f;
  f.EnterGraphics();
  // Fills the target cell with colour 5 first; otherwise the test could not tell a glyph
  // background drawn black from one left alone. Row 20, column 10 covers y 200 to 209 and x 80 to
  // 87.
  for (int y = 200; y < 210; ++y) {
    for (int x = 80; x < 88; ++x)
      f.bios.WritePixel(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 5);
  }
  f.bios.SetCursor(20, 10);
  f.bios.WriteCharacter('A', 14, 1);
  const std::vector<uint8_t> font = TestFont();
  for (int r = 0; r < kGlyphHeight; ++r) {
    const uint8_t bits = font[static_cast<std::size_t>('A' * kGlyphHeight + r)];
    for (int x = 0; x < 8; ++x) {
      // Bit 7 of a glyph row is the leftmost pixel. Row 0 of 'A' is 0xC7, so pixels 0, 1, 5, 6 and
      // 7 are colour 14 and pixels 2 to 4 are 0.
      EXPECT_EQ(f.Pixel(80 + x, 200 + r), (bits >> (7 - x)) & 1 ? 14 : 0) << r << "," << x;
    }
  }
  EXPECT_EQ(f.bios.cursor_column(), 10);
}

TEST(VideoBiosGraphics, WriteCharacterWithXorTwiceRestoresTheCells) {
  // The focus highlight: six full blocks in colour 0x8F over text, twice.
  BiosFixture f;
  f.EnterGraphics();
  f.bios.WriteString(31, 2, 7, "RECORD");
  f.bios.WriteString(31, 5, 0x8E, "xy");  // some cells combined already
  const std::vector<uint8_t> before = f.AllPlanes();
  f.bios.SetCursor(31, 2);
  f.bios.WriteCharacter(0xDB, 0x8F, 6);
  // Columns 2 to 7 of text row 31 are x 16 to 63 and y 310 to 319.
  for (int x = 16; x < 64; ++x) {
    for (int y = 310; y < 320; ++y) {
      // This offset falls in plane 0, the lowest colour bit, which is why the pixel is masked with
      // 1 below. Colour 0x8F flips the bit wherever the block is solid.
      const uint8_t old = before[static_cast<std::size_t>(y * 80 + x / 8)] >> (7 - x % 8) & 1;
      EXPECT_EQ(f.Pixel(x, y) & 1, old ^ 1) << x << "," << y;
    }
  }
  EXPECT_EQ(f.Pixel(15, 312), 0) << "the cell before is untouched";
  // WriteCharacter leaves the cursor in place, so the second call covers the same six cells.
  f.bios.WriteCharacter(0xDB, 0x8F, 6);
  EXPECT_EQ(f.AllPlanes(), before);
}

TEST(VideoBiosGraphics, TeletypeScrollsTheGraphicsScreenByOneTextRow) {
  BiosFixture f;
  f.EnterGraphics();
  f.bios.SetCursor(47, 0);
  f.bios.Teletype(0xDB, 15);
  f.bios.Teletype('\n', 15);
  // Text row 47 is the last, at y 470 to 479; the line feed there must move the block up 10 pixel
  // rows to y 460.
  EXPECT_EQ(f.Pixel(0, 460), 15);
  // The test font's space has its leftmost pixel set in row 0 (0xE1), so the new row must be truly
  // cleared, not filled with space glyphs in colour 15.
  EXPECT_EQ(f.Pixel(0, 470), 0);
  EXPECT_EQ(f.bios.cursor_row(), 47);
}

TEST(VideoBiosGraphics, PixelsBeyondRow479AreVideoMemoryToo) {
  BiosFixture f;
  f.EnterGraphics();
  f.bios.WritePixel(5, 700, 9);
  EXPECT_EQ(f.bios.ReadPixel(5, 700), 9);
  // Pixel 5 of a byte is mask 0x80 >> 5, or 0x04. Colour 9 is binary 1001, so the bit appears in
  // planes 0 and 3.
  EXPECT_EQ(f.vga.planes().Byte(0, 700 * 80), 0x04);
  EXPECT_EQ(f.vga.planes().Byte(3, 700 * 80), 0x04);
  f.bios.WritePixel(639, 818, 15);  // the last whole row of the 64 KiB
  EXPECT_EQ(f.bios.ReadPixel(639, 818), 15);
  // Row 818 starts at byte 65440 and x 639 is the last pixel of its byte 79, hence offset 65519
  // and mask 0x01.
  EXPECT_EQ(f.vga.planes().Byte(2, 65'519), 0x01);
  // Colour bit 7 combines by exclusive or.
  f.bios.WritePixel(5, 700, 0x83);
  // The low four bits combine as 9 ^ 3 = 10; bit 7 selects the operation and is not stored.
  EXPECT_EQ(f.bios.ReadPixel(5, 700), 10);
  EXPECT_EQ(f.bios.ReadPixel(4, 700), 0);
}

TEST(VideoBiosGraphics, ServicesLeaveTheProgramsRegistersAlone) {
  BiosFixture f;
  f.EnterGraphics();
  f.Graphics(VgaGraphicsController::kBitMask, 0x20);
  f.Graphics(VgaGraphicsController::kEnableSetReset, 0x0F);
  f.vga.planes().SetByte(1, 0, 0xAB);
  // This read loads the latches, putting 0xAB in plane 1's. A service that read display memory
  // through the VGA would replace it.
  f.vga.ReadMemory(0);
  f.bios.WriteString(3, 3, 15, "text");
  f.bios.WritePixel(100, 100, 3);
  EXPECT_EQ(f.vga.graphics().bit_mask(), 0x20);
  EXPECT_EQ(f.vga.graphics().enable_set_reset(), 0x0F);
  EXPECT_EQ(f.vga.planes().latch(1), 0xAB);
}

TEST(VideoBiosGraphics, BadFontIsRefused) {
  BiosFixture f;
  f.bios.SetVideoMode(VideoBios::kGraphicsMode);
  f.bios.LoadGraphicsFont({}, 0, 48);
  EXPECT_EQ(f.bios.character_height(), 16);
  // One message in total means the refusal is logged and the mode set before it logged nothing.
  EXPECT_EQ(f.log.size(), 1u);
}

TEST(VideoBiosText, TextFontHasTheTellingGlyphs) {
  const auto row = [](int c, int r) {
    return kVgaTextFont[static_cast<std::size_t>(c * kTextFontHeight + r)];
  };
  for (int r = 0; r < kTextFontHeight; ++r) {
    EXPECT_EQ(row(0xDB, r), 0xFF);
    // 0x18 lights the two middle pixels in every row, so vertical lines join between text rows.
    EXPECT_EQ(row(0xB3, r), 0x18);
    EXPECT_EQ(row(0x20, r), 0x00);
  }
  // Cyrillic capital A (0x80) looks like Latin A; small ya (0xEF) is no blank.
  for (int r = 0; r < kTextFontHeight; ++r) EXPECT_EQ(row(0x80, r), row('A', r));
  int ink = 0;
  // Counts the glyph's rows that have at least one lit pixel, not the pixels themselves.
  for (int r = 0; r < kTextFontHeight; ++r) ink += row(0xEF, r) != 0;
  EXPECT_GT(ink, 4);
}

}  // namespace
}  // namespace sonotrace::platform
