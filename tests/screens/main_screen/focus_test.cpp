// The focus walk of the main menu driven by scripted keys and clicks, as a user would: the
// SelectedSpot and ListTop the program keeps, and the one highlighted spot on the screen.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "screens/main_screen/main_screen_fixture.h"
#include "ui/hot_spots.h"

namespace sonotrace::test_support {
namespace {

// Spots 0..62 whose cells show the inverted background (white in the top-left pixel of each
// cell; the font leaves that pixel free in every glyph the spots show). The mouse pointer may
// cover two of a spot's cells.
std::set<int> HighlightedSpots(const std::vector<uint8_t>& frame) {
  std::set<int> spots;
  for (int s = 0; s <= kSpotHelp; ++s) {
    const HotSpot& spot = kHotSpotTable[s];
    int white = 0;
    for (int c = 0; c < spot.width; ++c) {
      white += CellPixel(frame, spot.row, spot.first_column + c, 0, 0) == 15;
    }
    if (white >= spot.width - 2 && white > 0) spots.insert(s);
  }
  return spots;
}

struct WalkCase {
  const char* name;
  std::vector<std::string> events;
  int spot;
  int list_top;
};

TEST_F(MainScreenTest, FocusWalkAtTheEdges) {
  const WalkCase cases[] = {
      {"Up from EXIT to REMARK row 0", {"key Esc", "key Up"}, 48, 1},
      {"Down from HELP to REMARK row 0", {"key F1", "key Down"}, 48, 1},
      {"Left from RECORD row 5 to REMARK row 5",
       {"key Left", "key Left", "key Down", "key Down", "key Down", "key Down", "key Down",
        "key Left"},
       53,
       1},
      {"Up from COMPARE row 0 to the heading, then the list scrolls",
       {"key PgDn", "key Right", "key Up", "key Up"},
       60,
       12},
      {"Up on the heading at ListTop 1 changes nothing", {"key Right", "key Up", "key Up"}, 60, 1},
      {"Down from the heading to COMPARE row 0", {"key Right", "key Up", "key Down"}, 36, 1},
      {"Right from EXIT and the heading to REMARK row 0", {"key Esc", "key Right"}, 48, 1},
      {"Left from the heading to PLAY row 0", {"key Right", "key Up", "key Left"}, 24, 1},
      {"Right from REMARK to RECORD of the same row",
       {"key Down", "key Right", "key Right", "key Right"},
       1,
       1},
      {"Down in row 11 scrolls", {"key End", "key Down", "key Down"}, 35, 244},
      {"PgDn at 233 gives 244, a further PgDn moves the focus to row 11",
       {"key End", "key PgUp", "key Down", "key Up", "key Up", "key Up", "key PgDn", "key PgDn"},
       35,
       244},
      {"PgDn at 233 gives 244 and keeps the row",
       {"key End", "key PgUp", "key Down", "key Up", "key Up", "key Up", "key PgDn"},
       32,
       244},
      {"PgUp at 10 gives 1, a further PgUp moves the focus to row 0",
       {"key PgDn", "key Up", "key Up", "key Up", "key Down", "key PgUp", "key PgUp"},
       24,
       1},
      {"End on the heading goes to COMPARE row 11 and 244",
       {"key Right", "key Up", "key End"},
       47,
       244},
      {"Home on the heading does nothing", {"key PgDn", "key Right", "key Up", "key Home"}, 60, 13},
      {"Home and End from a table cell", {"key Down", "key Down", "key PgDn", "key Home"}, 24, 1},
      {"PgDn from EXIT does nothing", {"key Esc", "key PgDn", "key End"}, 61, 1},
      {"the scroll arrows move the focus, then the list",
       {"click 4 435", "click 4 435", "click 4 305"},
       25,
       1},
      {"the down arrow scrolls at row 11",
       {"key End", "key Home", "click 4 305", "key Down", "key Down", "key Down", "key Down",
        "key Down", "key Down", "key Down", "key Down", "key Down", "key Down", "key Down",
        "click 4 435"},
       35,
       2},
      {"a click on scroll-track row 36 sets ListTop 107", {"click 4 365"}, 24, 107},
      {"a click on the thumb row 42 sets ListTop 235", {"click 4 425"}, 24, 235},
      {"a click on an unfocused cell moves the focus", {"click 300 395"}, 56, 1},
      {"a click on EXIT's box moves the focus there", {"click 600 45"}, 61, 1},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    double end = 0;
    std::vector<uint8_t> frame;
    At(0, [] {});
    const std::string script = Timed(c.events, end);
    At(end + 0.2, [&] { frame = run().RenderIndexes(); });
    EXPECT_EQ(RunScript(script), 0);
    EXPECT_EQ(program().screen.selected_spot, c.spot);
    EXPECT_EQ(program().catalogue.list_top, c.list_top);
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(HighlightedSpots(frame), std::set<int>{c.spot});
  }
}

TEST_F(MainScreenTest, KeysThatLookLikePseudoKeysStayInTheirBounds) {
  // Ctrl+B (character 2, scan 30h) would be scroll-track row 48; Ctrl+A (character 1, scan
  // 1Eh) is a click on spot 30; a code 1 with a spot beyond HELP does nothing.
  struct Case {
    uint16_t key;
    int spot;
    int list_top;
  };
  const Case cases[] = {{0x3002, 24, 1}, {0x1E01, 30, 1}, {0x4001, 24, 1}, {0x0B02, 24, 235}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Start();
    At(0.5, [&] { run().PressKey(c.key); });
    EXPECT_EQ(RunScript("1 quit\n"), 0);
    EXPECT_EQ(program().screen.selected_spot, c.spot);
    EXPECT_EQ(program().catalogue.list_top, c.list_top);
  }
}

}  // namespace
}  // namespace sonotrace::test_support
