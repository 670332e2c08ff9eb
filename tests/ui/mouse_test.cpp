// Clicks become pseudo-keys by the hot spot under the pointer; the pointer stays out of the
// main screen's input trace.
#include "ui/mouse.h"

#include <gtest/gtest.h>

#include <optional>

#include "screen_fixture.h"
#include "ui/hot_spots.h"

namespace sonotrace {
namespace {

using platform::kMouseLeftPressed;
using platform::kMouseMoved;

TEST(HotSpotTable, CellsFindTheirSpot) {
  struct Case {
    uint8_t row, column;
    std::optional<uint8_t> spot;
  };
  // clang-format off
  const Case cases[] = {
      {31, 2, 0}, {31, 7, 0}, {31, 8, std::nullopt}, {42, 9, 23}, {42, 13, 23}, {35, 15, 28},
      {31, 20, 36}, {31, 26, 36}, {31, 27, std::nullopt}, {31, 28, 48}, {42, 59, 59},
      {42, 60, std::nullopt}, {29, 20, 60}, {29, 19, std::nullopt}, {4, 72, 61}, {4, 77, 61},
      {4, 78, std::nullopt}, {4, 71, std::nullopt}, {8, 72, 62}, {12, 75, 63}, {13, 72, 64},
      {15, 72, 65}, {16, 72, 66}, {17, 77, 67}, {24, 72, 68}, {26, 72, 69}, {25, 72, std::nullopt},
      {46, 3, 70}, {46, 29, 70}, {46, 30, std::nullopt}, {30, 0, 71}, {43, 0, 72}, {31, 0, 73},
      {42, 0, 84}, {46, 54, 85}, {46, 58, 85}, {46, 59, std::nullopt}, {46, 62, 86}, {46, 65, 86},
      {24, 62, 87}, {26, 67, 88}, {0, 0, std::nullopt}, {47, 79, std::nullopt},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(FindHotSpot(c.row, c.column), c.spot)
        << "row " << int{c.row} << " column " << int{c.column};
  }
  EXPECT_EQ(kHotSpotTable.size(), 89u);
}

class MouseTest : public test_support::ScreenTest {
 protected:
  void SetUp() override { program.hardware.mouse_present = 0xFF; }
  // A left press at the centre of a cell.
  void ClickCell(int row, int column) {
    MouseEventHandler(program, kMouseLeftPressed | kMouseMoved,
                      static_cast<uint16_t>(column * 8 + 4), static_cast<uint16_t>(row * 10 + 5));
  }
  uint16_t& pending() { return program.capture.pending_key; }
};

TEST_F(MouseTest, ClicksGiveTheirPseudoKeys) {
  struct Case {
    int row, column;
    uint16_t pending;  // with 0xAB00 in the high byte beforehand
    uint8_t source;    // the source after the click, from kSourceCd
  };
  // clang-format off
  const Case cases[] = {
      {31, 3, 0x0001, kSourceCd},    // RECORD of table row 1: spot 0
      {38, 10, 0x1301, kSourceCd},   // ERASE of table row 8: spot 19
      {42, 40, 0x3B01, kSourceCd},   // REMARK of table row 12: spot 59
      {29, 22, 0x3C01, kSourceCd},   // COMPARE heading: spot 60
      {4, 74, 0x3D01, kSourceCd},    // EXIT
      {8, 74, 0x3E01, kSourceCd},    // HELP
      {12, 74, 0xAB53, kSourceCd},   // SIGNAL: "S"
      {13, 74, 0xAB53, kSourceCd},   // SOURCE: "S"
      {15, 74, 0xAB53, kSourceMicrophone},  // LineIn: the source before Line-In, then "S"
      {16, 74, 0xAB53, kSourceLineIn},
      {17, 74, 0xAB53, kSourceCd},
      {24, 74, 0xAB3E, kSourceCd},   // input volume ">"
      {26, 74, 0xAB3C, kSourceCd},   // "<"
      {46, 10, 0xAB70, kSourceCd},   // performance line "p"
      {30, 0, 0x4703, kSourceCd},    // scroll arrow up: 3, spot 71
      {43, 0, 0x4803, kSourceCd},    // down: spot 72
      {31, 0, 0x0002, kSourceCd},    // scroll-bar cell of table row 1: 2, row 0
      {42, 0, 0x0B02, kSourceCd},    // of table row 12: row 11
      {24, 64, 0xAB5D, kSourceCd},   // output volume "]"
      {26, 64, 0xAB5B, kSourceCd},   // "["
      {46, 55, 0xAB00, kSourceCd},   // "Yes" without a dialog: nothing
      {46, 63, 0xAB00, kSourceCd},   // "No"
      {45, 79, 0xAB00, kSourceCd},   // no spot: nothing
  };
  // clang-format on
  for (const Case& c : cases) {
    pending() = 0xAB00;
    program.settings.source = kSourceCd;
    // The focus lies elsewhere: on EXIT, or for the click on EXIT on spot 0.
    program.screen.selected_spot = c.row == 4 ? 0 : kSpotExit;
    ClickCell(c.row, c.column);
    EXPECT_EQ(pending(), c.pending) << "row " << c.row << " column " << c.column;
    EXPECT_EQ(program.settings.source, c.source) << "row " << c.row << " column " << c.column;
  }
}

TEST_F(MouseTest, ClickOnTheHighlightedCellIsEnter) {
  program.screen.selected_spot = 19;  // ERASE of table row 8
  pending() = 0x1200;
  ClickCell(38, 12);
  EXPECT_EQ(pending(), 0x120D) << "only the low byte is written";
  ClickCell(38, 3);  // RECORD of the same row: another spot
  EXPECT_EQ(pending(), 0x0701);
}

TEST_F(MouseTest, DialogTakesOnlyItsButtons) {
  program.screen.dialog_state = 0x83;
  ClickCell(46, 56);
  EXPECT_EQ(program.screen.dialog_state, 0x8B);
  ClickCell(46, 62);
  EXPECT_EQ(program.screen.dialog_state, 0x8F);
  program.screen.dialog_state = 0x80;
  ClickCell(4, 74);  // EXIT while the dialog is open
  EXPECT_EQ(program.screen.dialog_state, 0x80);
  EXPECT_EQ(pending(), 0);
}

TEST_F(MouseTest, ClickEndsAWaitForAKeyAndDoesNothingElse) {
  program.screen.waiting_for_key = 1;
  ClickCell(4, 74);  // EXIT
  EXPECT_EQ(program.screen.waiting_for_key, 0);
  EXPECT_EQ(pending(), 0);
  // A click inside the keep-out area ends the wait too, without moving the pointer.
  program.screen.waiting_for_key = 1;
  MouseEventHandler(program, kMouseLeftPressed, 10, 10);
  EXPECT_EQ(program.screen.waiting_for_key, 0);
  EXPECT_TRUE(pc.pointer_moves().empty());
  // A mere move does not end it.
  program.screen.waiting_for_key = 1;
  MouseEventHandler(program, kMouseMoved, 600, 400);
  EXPECT_EQ(program.screen.waiting_for_key, 1);
}

TEST_F(MouseTest, PointerIsPushedOntoTheNearerEdgeOfTheKeepOutArea) {
  struct Case {
    uint16_t x, y, to_x, to_y;
  };
  const Case cases[] = {
      {0, 0, 0, 276},        // 488 to the right edge, 276 to the bottom: the bottom
      {400, 100, 488, 100},  // 88 against 176: the right edge
      {388, 176, 388, 276},  // 100 and 100: a tie goes to the bottom edge
      {389, 176, 488, 176},  // 99 against 100
      {488, 276, 488, 276},  // the corner itself is inside
      {488, 0, 488, 0},      // on the right edge: stays there
      {0, 276, 0, 276},      // on the bottom edge
  };
  for (const Case& c : cases) {
    program.capture.pending_key = 0;
    MouseEventHandler(program, kMouseLeftPressed | kMouseMoved, c.x, c.y);
    ASSERT_FALSE(pc.pointer_moves().empty());
    EXPECT_EQ(pc.pointer_moves().back(), std::make_pair(c.to_x, c.to_y)) << c.x << "," << c.y;
    EXPECT_EQ(program.capture.pending_key, 0) << "a click in the area is not acted on";
  }
  const std::size_t moves = pc.pointer_moves().size();
  MouseEventHandler(program, kMouseMoved, 489, 0);
  MouseEventHandler(program, kMouseMoved, 0, 277);
  EXPECT_EQ(pc.pointer_moves().size(), moves) << "outside the area the pointer is free";
}

TEST_F(MouseTest, PointerShapeIsTheArrow) {
  EXPECT_EQ(kPointerShape[0], 0x3FFF);
  EXPECT_EQ(kPointerShape[15], 0xFC7F);
  EXPECT_EQ(kPointerShape[16], 0x0000);
  EXPECT_EQ(kPointerShape[24], 0x7F80);
  // Where the cursor mask draws, the screen mask clears: the arrow is opaque.
  for (int row = 0; row < 16; ++row) {
    EXPECT_EQ(kPointerShape[row] & kPointerShape[16 + row], 0) << "row " << row;
  }
}

TEST_F(MouseTest, BoundHandlerReachesTheProgram) {
  pc.MouseSetEventHandler(kMouseEventMask, BindMouseEventHandler(program));
  pc.ClickAfterIdles(kMouseLeftPressed, 74 * 8, 45, 1);
  pc.Idle();
  EXPECT_EQ(program.capture.pending_key, 0x3D01);
}

}  // namespace
}  // namespace sonotrace
