// Single pixels through the graphics controller, the retrace wait, the keyboard buffer, the
// wait for a key, the focus highlight and the progress bar.
#include <gtest/gtest.h>

#include <vector>

#include "screen_fixture.h"
#include "ui/graphics_screen.h"
#include "ui/highlight.h"
#include "ui/hot_spots.h"
#include "ui/keyboard.h"
#include "ui/mouse.h"
#include "ui/pixels.h"
#include "ui/text.h"

namespace sonotrace {
namespace {

class PixelTest : public test_support::ScreenTest {
 protected:
  void SetUp() override { EnterGraphicsScreen(program); }
};

TEST_F(PixelTest, PutPixelSetsOnlyItsPixelAndTestPixelReadsPlaneZero) {
  // A byte full of colour 6 around the pixels under test shows that neighbours keep theirs.
  for (uint16_t x = 96; x < 112; ++x) PutPixel(program, x, 479, 6);
  const struct {
    uint16_t x;
    uint8_t colour;
  } pixels[] = {{96, 15}, {100, 9}, {103, 0}, {104, 1}, {111, 14}};
  for (const auto& p : pixels) PutPixel(program, p.x, 479, p.colour);
  for (uint16_t x = 96; x < 112; ++x) {
    uint8_t expected = 6;
    for (const auto& p : pixels) {
      if (p.x == x) expected = p.colour;
    }
    EXPECT_EQ(Pixel(x, 479), expected) << "x " << x;
    EXPECT_EQ(TestPixel(program, x, 479) != 0, (expected & 1) != 0) << "x " << x;
  }
  EXPECT_EQ(Pixel(0, 0), 0);
  EXPECT_EQ(Pixel(639, 479), 0);
  PutPixel(program, 639, 0, 12);
  EXPECT_EQ(Pixel(639, 0), 12);
  EXPECT_EQ(Pixel(638, 0), 0);
}

TEST_F(PixelTest, PixelsLeaveTheControllerReadyAndInterruptsAsTheyWere) {
  // Write mode 1 was left by someone: PutPixel must choose write mode 0 itself.
  pc.DisableInterrupts();
  pc.Out(0x3CE, 5);
  pc.Out(0x3CF, 0x01);
  pc.EnableInterrupts();
  PutPixel(program, 10, 10, 12);
  EXPECT_EQ(Pixel(10, 10), 12);
  EXPECT_EQ(pc.vga().graphics().Get(5) & 3, 0);
  EXPECT_EQ(pc.vga().graphics().Get(1), 0) << "enable set/reset back to 0";
  EXPECT_EQ(pc.vga().graphics().Get(8), 0xFF) << "bit mask back to 0xFF";
  TestPixel(program, 10, 10);
  EXPECT_EQ(pc.vga().graphics().Get(8), 0xFF);
  EXPECT_FALSE(pc.graphics_access_with_interrupts());
  EXPECT_TRUE(pc.InterruptsEnabled());
  pc.DisableInterrupts();
  PutPixel(program, 11, 10, 1);
  EXPECT_FALSE(pc.InterruptsEnabled()) << "a caller's cleared flag stays clear";
}

TEST_F(PixelTest, WaitRetraceReturnsAtTheStartOfARetrace) {
  for (int i = 0; i < 3; ++i) {
    WaitRetrace(program);
    EXPECT_TRUE(pc.vga().InVerticalRetrace());
  }
  // Called during a retrace it waits for the next one, a frame later.
  const platform::MachineTime first = pc.now();
  WaitRetrace(program);
  EXPECT_GT(pc.now() - first, platform::kNanosPerSecond / 80);
}

class KeyboardTest : public test_support::ScreenTest {
 protected:
  bool BufferEmpty() {
    return pc.ReadWord(platform::kBiosKeyboardHead) == pc.ReadWord(platform::kBiosKeyboardTail);
  }
};

TEST_F(KeyboardTest, EmptyKeyboardBufferDiscardsEveryKey) {
  pc.PressKey(0x1E61);
  pc.PressKey(0x3062);
  ASSERT_TRUE(pc.PeekKey().has_value());
  EmptyKeyboardBuffer(program);
  EXPECT_TRUE(BufferEmpty());
  EXPECT_FALSE(pc.PeekKey().has_value());
  EXPECT_TRUE(pc.InterruptsEnabled());
}

TEST_F(KeyboardTest, WaitForKeyEndsOnAKeyAClickOrAQuitRequest) {
  pc.PressKey(0x1C0D);  // typed before the wait: discarded, does not end it
  pc.PressKeyAfterIdles(0x3920, 5);
  WaitForKey(program);
  EXPECT_GE(pc.idles(), 5);
  EXPECT_TRUE(BufferEmpty()) << "the key is not returned, it is discarded";
  EXPECT_EQ(program.screen.waiting_for_key, 0);

  program.hardware.mouse_present = 0xFF;
  pc.MouseSetEventHandler(kMouseEventMask, BindMouseEventHandler(program));
  const int before = pc.idles();
  pc.ClickAfterIdles(platform::kMouseLeftPressed, 600, 50, 3);
  WaitForKey(program);
  EXPECT_EQ(pc.idles() - before, 3);
  EXPECT_EQ(program.capture.pending_key, 0) << "the click makes no pseudo-key";

  const int before_quit = pc.idles();
  pc.RequestQuitAfterIdles(2);
  WaitForKey(program);
  EXPECT_EQ(pc.idles() - before_quit, 2);
  EXPECT_EQ(program.screen.waiting_for_key, 0);
}

class HighlightTest : public test_support::ScreenTest {
 protected:
  void SetUp() override { EnterGraphicsScreen(program); }
  std::vector<uint8_t> Screen() {
    std::vector<uint8_t> all;
    for (int p = 0; p < 4; ++p) {
      for (uint32_t i = 0; i < 38'400; ++i) all.push_back(pc.vga().planes().Byte(p, i));
    }
    return all;
  }
};

TEST_F(HighlightTest, ToggleHighlightTwiceLeavesTheScreenUnchanged) {
  program.hardware.mouse_present = 0xFF;
  pc.MouseShow();
  WriteText(program, 31, 28, kColourWhite, "Pattern-001 is a remark here   ");
  WriteText(program, 31, 20, kColourGrey, "Yes");
  program.screen.selected_spot = 48;  // the REMARK cell of table row 1
  const std::vector<uint8_t> before = Screen();
  ToggleHighlight(program);
  // The 32 cells are inverted against white: white text turns black on white.
  EXPECT_EQ(Pixel(28 * 8, 31 * 10), 15);
  const auto cells = ReadCells(31, 20, 3);
  EXPECT_EQ(cells.text, "Yes") << "cells beside the spot stay";
  EXPECT_EQ(Pixel(59 * 8 + 7, 31 * 10 + 9), 15) << "the last cell of the spot";
  EXPECT_EQ(Pixel(60 * 8, 31 * 10 + 9), 0) << "the cell after it";
  EXPECT_NE(Screen(), before);
  ToggleHighlight(program);
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(pc.mouse_hide_depth(), 0);
}

TEST_F(HighlightTest, ProgressBarFillsInThreeSecondsAndDiscardsKeys) {
  ShowProgressBar(program);
  EXPECT_EQ(pc.waited_microseconds(), 30u * 99'999u);
  EXPECT_EQ(TextAt(45, 44, 32), std::string(32, ' ')) << "the bar is erased at the end";
  // Keys typed during the bar are gone afterwards.
  pc.PressKey(0x1E61);
  ShowProgressBar(program);
  EXPECT_FALSE(pc.PeekKey().has_value());
}

}  // namespace
}  // namespace sonotrace
