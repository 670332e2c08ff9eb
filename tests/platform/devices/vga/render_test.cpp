// The picture the renderer makes of the VGA state.
#include "platform/devices/vga/render.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/devices/vga/frame_timing.h"
#include "platform/devices/vga/palette.h"
#include "platform/devices/vga/text_font.h"
#include "platform/devices/vga/vga_fixture.h"

namespace sonotrace::platform {
namespace {

using test_support::VgaFixture;

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kGrey = 0xC0C0C0;
constexpr uint32_t kLightRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000C0;
constexpr uint32_t kYellow = 0xFFFF00;
constexpr uint32_t kWhite = 0xFFFFFF;

// A colour for every pixel address that differs from its neighbours in both directions, so
// any shift by a pixel or a row shows.
uint8_t PatternColour(uint32_t pixel_address) {
  return static_cast<uint8_t>((pixel_address / 5 + pixel_address / 640 * 3) % 16);
}

struct RenderFixture : VgaFixture {
  VideoBios bios{vga};
  VgaRenderer renderer;
  MousePointer pointer;
  Frame frame;

  void Render() { renderer.Render(vga, pointer, frame); }
  void FillPattern() {
    for (uint32_t byte = 0; byte < VgaPlanes::kPlaneBytes; ++byte) {
      std::array<uint8_t, 4> planes{};
      for (int bit = 0; bit < 8; ++bit) {
        const uint8_t colour = PatternColour(byte * 8 + static_cast<uint32_t>(bit));
        for (int p = 0; p < 4; ++p) {
          planes[static_cast<std::size_t>(p)] |=
              static_cast<uint8_t>((colour >> p & 1) << (7 - bit));
        }
      }
      for (int p = 0; p < 4; ++p)
        vga.planes().SetByte(p, byte, planes[static_cast<std::size_t>(p)]);
    }
  }
  void FillColour(uint8_t colour) {
    for (int p = 0; p < 4; ++p) {
      for (uint32_t i = 0; i < VgaPlanes::kPlaneBytes; ++i) {
        vga.planes().SetByte(p, i, (colour >> p & 1) ? 0xFF : 0x00);
      }
    }
  }
  // The comparison screen's register programming, port by port.
  void SetUpSplitScreen(uint8_t mode_control) {
    Attribute(VgaAttributeController::kModeControl, mode_control);
    Crtc(VgaCrtc::kLineCompare, 0x50);
    Crtc(VgaCrtc::kOverflow, ReadCrtc(VgaCrtc::kOverflow) | 0x10);
    Crtc(VgaCrtc::kMaxScanLine, ReadCrtc(VgaCrtc::kMaxScanLine) & ~0x40);
  }
  void SetPanning(uint32_t scroll_position) {
    const uint32_t start = scroll_position / 8;
    Crtc(VgaCrtc::kStartAddressLow, static_cast<uint8_t>(start));
    Crtc(VgaCrtc::kStartAddressHigh, static_cast<uint8_t>(start >> 8));
    Attribute(VgaAttributeController::kHorizontalPanning, scroll_position % 8);
  }
};

struct SplitCase {
  uint32_t scroll_position;
  uint8_t mode_control;
};

class SplitScreenTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitScreenTest, UpperLinesScrollAndLowerLinesStayStill) {
  const SplitCase& c = GetParam();
  RenderFixture f;
  f.bios.SetVideoMode(VideoBios::kGraphicsMode);
  f.FillPattern();
  f.SetUpSplitScreen(c.mode_control);
  f.SetPanning(c.scroll_position);
  f.Render();
  const bool lower_panned = (c.mode_control & 0x20) == 0;
  int wrong = 0;
  for (int y = 0; y < Frame::kHeight && wrong < 10; ++y) {
    for (int x = 0; x < Frame::kWidth && wrong < 10; ++x) {
      const uint32_t address =
          y <= 336 ? c.scroll_position + 640u * static_cast<uint32_t>(y) + static_cast<uint32_t>(x)
                   : 640u * static_cast<uint32_t>(y - 337) + static_cast<uint32_t>(x) +
                         (lower_panned ? c.scroll_position % 8 : 0);
      const uint32_t expected = kVgaPalette[PatternColour(address)];
      if (f.frame.at(x, y) != expected) {
        ++wrong;
        ADD_FAILURE() << "pixel " << x << "," << y << " shows " << std::hex << f.frame.at(x, y)
                      << " instead of " << expected;
      }
    }
  }
}

// Start of the first copy, panned by 3, the last position of the second copy (whose lines
// end at the last byte of the planes), and the same with the lower part panned too.
INSTANTIATE_TEST_SUITE_P(Positions, SplitScreenTest,
                         ::testing::Values(SplitCase{91'520, 0x21}, SplitCase{91'523, 0x21},
                                           SplitCase{308'479, 0x21}, SplitCase{91'523, 0x01}));

TEST(Render, WithoutSplitTheWholeScreenShowsFromTheStartAddress) {
  RenderFixture f;
  f.bios.SetVideoMode(VideoBios::kGraphicsMode);
  f.FillPattern();
  f.Render();
  for (int y : {0, 336, 337, 479}) {
    for (int x : {0, 1, 638, 639}) {
      EXPECT_EQ(f.frame.at(x, y), kVgaPalette[PatternColour(640u * y + x)]) << x << "," << y;
    }
  }
}

// The render takes eight pixels from each plane byte at once; this is the rule pixel by
// pixel: bit 7 - (a mod 8) of byte a / 8 in plane p is bit p of the colour, masked by the
// colour plane enable. Random planes, every panning step and a range of masks.
TEST(Render, EachPixelTakesItsBitOfEveryEnabledPlaneAtAnyPanning) {
  struct Case {
    uint32_t scroll_position;
    uint8_t plane_enable;
  };
  const Case cases[] = {{0, 0x0F},  {1, 0x0F},   {7, 0x05},   {8, 0x0A},
                        {13, 0x01}, {254, 0x0E}, {517, 0x08}, {799, 0x00}};
  RenderFixture f;
  f.bios.SetVideoMode(VideoBios::kGraphicsMode);
  uint32_t seed = 12345;  // a fixed linear congruential sequence: the same bytes every run
  std::array<std::vector<uint8_t>, 4> planes;
  for (int p = 0; p < 4; ++p) {
    planes[static_cast<std::size_t>(p)].resize(VgaPlanes::kPlaneBytes);
    for (uint32_t i = 0; i < VgaPlanes::kPlaneBytes; ++i) {
      seed = seed * 1103515245u + 12345u;
      const auto byte = static_cast<uint8_t>(seed >> 16);
      planes[static_cast<std::size_t>(p)][i] = byte;
      f.vga.planes().SetByte(p, i, byte);
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scroll_position);
    f.SetPanning(c.scroll_position);
    f.Attribute(VgaAttributeController::kColourPlaneEnable, c.plane_enable);
    f.Render();
    int mismatches = 0;
    for (int y = 0; y < Frame::kHeight; ++y) {
      for (int x = 0; x < Frame::kWidth; ++x) {
        const uint32_t bit_address =
            c.scroll_position + 640u * static_cast<uint32_t>(y) + static_cast<uint32_t>(x);
        uint8_t colour = 0;
        for (int p = 0; p < 4; ++p) {
          const uint8_t byte = planes[static_cast<std::size_t>(p)][bit_address / 8];
          colour |= static_cast<uint8_t>((byte >> (7 - bit_address % 8) & 1) << p);
        }
        if (f.frame.at(x, y) != kVgaPalette[colour & c.plane_enable] && mismatches++ < 3) {
          ADD_FAILURE() << "pixel " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(Render, StandardColoursHaveTheTableValues) {
  RenderFixture f;
  f.bios.SetVideoMode(VideoBios::kGraphicsMode);
  for (uint8_t colour = 0; colour < 16; ++colour) f.bios.WritePixel(colour, 0, colour);
  f.Render();
  // clang-format off
  const std::array<uint32_t, 16> expected = {
      0x000000, 0x0000C0, 0x00C000, 0x00C0C0, 0xC00000, 0xC000C0, 0xC0C000, 0xC0C0C0,
      0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  // clang-format on
  for (int colour = 0; colour < 16; ++colour) EXPECT_EQ(f.frame.at(colour, 0), expected[colour]);
}

TEST(Render, BlankedDisplayIsBlack) {
  RenderFixture f;
  f.bios.SetVideoMode(VideoBios::kGraphicsMode);
  f.FillColour(15);
  f.vga.ReadPort(Vga::kInputStatus1);
  f.vga.WritePort(Vga::kAttributeIndexData, VgaAttributeController::kModeControl);
  f.Render();
  EXPECT_EQ(f.frame.at(320, 240), kWhite) << "cleared only for an instant";
  f.now += kNanosPerSecond / 35;
  EXPECT_TRUE(f.renderer.Changed(f.vga, f.pointer));
  f.Render();
  EXPECT_EQ(f.frame.at(320, 240), kBlack);
}

// Checks text cell (row, column) against its glyph in the foreground and background colour.
void ExpectCell(const Frame& frame, int row, int column, uint8_t character, uint32_t foreground,
                uint32_t background) {
  for (int scan = 0; scan < kTextFontHeight; ++scan) {
    const uint8_t bits = kVgaTextFont[static_cast<std::size_t>(character * kTextFontHeight + scan)];
    for (int x = 0; x < 8; ++x) {
      const uint32_t expected = (bits >> (7 - x)) & 1 ? foreground : background;
      ASSERT_EQ(frame.at(column * 8 + x, VgaRenderer::kTextTop + row * 16 + scan), expected)
          << "cell " << row << "," << column << " scan " << scan << " x " << x;
    }
  }
}

TEST(RenderText, CellsAreCentredWithTheirAttributesAndTheBlinkBitBlinks) {
  RenderFixture f;
  f.bios.WriteString(1, 21, 0x0F, "Sonotrace");
  f.bios.WriteString(3, 17, 0x07, "Sound");
  f.bios.WriteString(15, 1, 0x8C, "WARNING:");
  f.bios.WriteString(16, 0, 0x1E, "Q");
  f.bios.SetCursor(25, 0);  // off the screen
  f.Render();
  EXPECT_EQ(VgaRenderer::kTextTop, 40);
  ExpectCell(f.frame, 1, 21, 'S', kWhite, kBlack);
  ExpectCell(f.frame, 3, 17, 'S', kGrey, kBlack);
  ExpectCell(f.frame, 15, 1, 'W', kLightRed, kBlack);
  ExpectCell(f.frame, 16, 0, 'Q', kYellow, kBlue);
  for (int x = 0; x < Frame::kWidth; x += 7) {
    EXPECT_EQ(f.frame.at(x, 39), kBlack);
    EXPECT_EQ(f.frame.at(x, 440), kBlack);
  }

  // 16 frames later the blinking cells show only their background.
  f.now = TimeOfTick(0, VgaFrameTiming::kCharacterBlinkFrames, VgaFrameTiming::kFrameRateHz);
  EXPECT_TRUE(f.renderer.Changed(f.vga, f.pointer));
  f.Render();
  ExpectCell(f.frame, 15, 1, ' ', kBlack, kBlack);
  ExpectCell(f.frame, 1, 21, 'S', kWhite, kBlack);

  // With blinking off, bit 7 makes a bright background instead.
  f.Attribute(VgaAttributeController::kModeControl, 0x04);
  f.Render();
  ExpectCell(f.frame, 15, 1, 'W', kLightRed, 0x808080);
}

TEST(RenderText, AStartAddressNearTheEndWrapsToTheMemorysBeginning) {
  RenderFixture f;
  f.bios.SetCursor(25, 0);
  // The screen starts 40 cells before the end of the text memory: its first row's right half
  // and everything after come from the memory's beginning.
  const uint16_t start = test_support::kTextMemoryBytes / 2 - 40;
  f.Crtc(VgaCrtc::kStartAddressHigh, static_cast<uint8_t>(start >> 8));
  f.Crtc(VgaCrtc::kStartAddressLow, static_cast<uint8_t>(start));
  f.text_memory[test_support::kTextMemoryBytes - 2] = 'Z';
  f.text_memory[test_support::kTextMemoryBytes - 1] = 0x0F;
  f.text_memory[0] = 'A';
  f.text_memory[1] = 0x0E;
  f.text_memory[2 * 40] = 'B';
  f.text_memory[2 * 40 + 1] = 0x1F;
  f.Render();
  ExpectCell(f.frame, 0, 39, 'Z', kWhite, kBlack);
  ExpectCell(f.frame, 0, 40, 'A', kYellow, kBlack);
  ExpectCell(f.frame, 1, 0, 'B', kWhite, kBlue);
}

TEST(RenderText, CursorShowsOnItsScanLinesAndBlinks) {
  RenderFixture f;
  f.bios.SetCursor(5, 7);
  f.Render();
  const int top = VgaRenderer::kTextTop + 5 * 16;
  // Mode 3's cursor covers scan lines 13 and 14 of the cell, in the cell's foreground.
  EXPECT_EQ(f.frame.at(7 * 8, top + 12), kBlack);
  EXPECT_EQ(f.frame.at(7 * 8, top + 13), kGrey);
  EXPECT_EQ(f.frame.at(7 * 8 + 7, top + 14), kGrey);
  EXPECT_EQ(f.frame.at(7 * 8, top + 15), kBlack);
  f.now = TimeOfTick(0, VgaFrameTiming::kCursorBlinkFrames, VgaFrameTiming::kFrameRateHz);
  EXPECT_TRUE(f.renderer.Changed(f.vga, f.pointer));
  f.Render();
  EXPECT_EQ(f.frame.at(7 * 8, top + 13), kBlack);
}

TEST(RenderPointer, ScreenMaskThenCursorMaskAtTheHotSpot) {
  RenderFixture f;
  f.bios.SetVideoMode(VideoBios::kGraphicsMode);
  f.FillColour(7);
  // The program's arrow: rows 0, 1 and 9 of both masks.
  f.pointer.masks[0] = 0x3FFF;
  f.pointer.masks[1] = 0x1FFF;
  f.pointer.masks[9] = 0x003F;
  f.pointer.masks[16 + 1] = 0x4000;
  f.pointer.masks[16 + 9] = 0x7C00;
  for (int row : {2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15}) f.pointer.masks[row] = 0xFFFF;
  f.pointer.x = 100;
  f.pointer.y = 50;
  f.Render();
  EXPECT_EQ(f.frame.at(100, 50), kGrey) << "hidden pointer";

  f.pointer.visible = true;
  EXPECT_TRUE(f.renderer.Changed(f.vga, f.pointer));
  f.Render();
  EXPECT_EQ(f.frame.at(100, 50), kBlack);  // screen mask 0, cursor mask 0
  EXPECT_EQ(f.frame.at(101, 50), kBlack);
  EXPECT_EQ(f.frame.at(102, 50), kGrey);   // screen mask 1 keeps the picture
  EXPECT_EQ(f.frame.at(101, 51), kWhite);  // cleared, then inverted
  EXPECT_EQ(f.frame.at(102, 51), kBlack);
  EXPECT_EQ(f.frame.at(103, 51), kGrey);
  EXPECT_EQ(f.frame.at(102, 59), kWhite);  // cursor mask row 9
  EXPECT_EQ(f.frame.at(106, 59), kBlack);
  EXPECT_EQ(f.frame.at(110, 59), kGrey);
  // Where both masks are 1 the colour is inverted: grey 7 becomes dark grey 8.
  f.pointer.masks[16 + 2] = 0x0001;
  f.Render();
  EXPECT_EQ(f.frame.at(115, 52), 0x808080);

  // The hot spot moves the shape; at the screen's edge it is cut off.
  f.pointer.hot_x = 2;
  f.pointer.hot_y = 1;
  f.Render();
  EXPECT_EQ(f.frame.at(99, 50), kWhite);
  f.pointer.x = 639;
  f.pointer.y = 479;
  f.pointer.hot_x = 0;
  f.pointer.hot_y = 0;
  f.Render();
  EXPECT_EQ(f.frame.at(639, 479), kBlack);
}

TEST(RenderChanged, FollowsWritesTextMemoryBlinkAndPointer) {
  RenderFixture f;
  f.bios.SetVideoMode(VideoBios::kGraphicsMode);
  EXPECT_TRUE(f.renderer.Changed(f.vga, f.pointer)) << "nothing rendered yet";
  f.Render();
  EXPECT_FALSE(f.renderer.Changed(f.vga, f.pointer));
  f.now += kNanosPerSecond;  // time alone changes nothing in graphics mode
  EXPECT_FALSE(f.renderer.Changed(f.vga, f.pointer));
  f.vga.ReadMemory(100);
  f.vga.ReadPort(Vga::kInputStatus1);
  EXPECT_FALSE(f.renderer.Changed(f.vga, f.pointer)) << "reads change nothing";
  f.vga.WriteMemory(100, 0);
  EXPECT_FALSE(f.renderer.Changed(f.vga, f.pointer)) << "the same pixels drawn again";
  f.vga.WriteMemory(100, 0xFF);
  EXPECT_TRUE(f.renderer.Changed(f.vga, f.pointer));
  EXPECT_TRUE(f.renderer.Changed(f.vga, f.pointer)) << "asked again before a render";
  f.Render();
  f.Attribute(VgaAttributeController::kHorizontalPanning, 3);
  EXPECT_TRUE(f.renderer.Changed(f.vga, f.pointer)) << "a register the picture is made of";
  f.Render();
  f.pointer.x = 5;
  EXPECT_FALSE(f.renderer.Changed(f.vga, f.pointer)) << "a hidden pointer moved";
  f.pointer.visible = true;
  EXPECT_TRUE(f.renderer.Changed(f.vga, f.pointer));
  f.Render();

  f.bios.SetVideoMode(VideoBios::kTextMode);
  f.bios.SetCursor(25, 0);
  f.now = 0;
  f.pointer.visible = false;
  f.Render();
  EXPECT_FALSE(f.renderer.Changed(f.vga, f.pointer));
  f.text_memory[2 * 80 * 3 + 1] = 0x4F;  // the program writes attributes directly
  EXPECT_TRUE(f.renderer.Changed(f.vga, f.pointer));
  f.Render();
  f.vga.WriteMemory(100, 0x55);
  EXPECT_FALSE(f.renderer.Changed(f.vga, f.pointer)) << "a write that no text cell shows";
  f.now = TimeOfTick(0, VgaFrameTiming::kCursorBlinkFrames, VgaFrameTiming::kFrameRateHz);
  EXPECT_FALSE(f.renderer.Changed(f.vga, f.pointer)) << "the cursor's blink, off the screen";
  f.now = TimeOfTick(0, VgaFrameTiming::kCharacterBlinkFrames, VgaFrameTiming::kFrameRateHz);
  EXPECT_FALSE(f.renderer.Changed(f.vga, f.pointer)) << "the characters' blink, no cell blinks";
  f.text_memory[2 * 80 * 4 + 1] = 0x8F;
  EXPECT_TRUE(f.renderer.Changed(f.vga, f.pointer));
  f.Render();
  f.now = 0;
  EXPECT_TRUE(f.renderer.Changed(f.vga, f.pointer)) << "a blinking cell shows the blink phase";
  f.text_memory[2 * 80 * 4 + 1] = 0x0F;
  f.bios.SetCursor(5, 7);
  f.Render();
  f.now = TimeOfTick(0, VgaFrameTiming::kCursorBlinkFrames, VgaFrameTiming::kFrameRateHz);
  EXPECT_TRUE(f.renderer.Changed(f.vga, f.pointer)) << "the cursor's blink on the screen";
}

}  // namespace
}  // namespace sonotrace::platform
