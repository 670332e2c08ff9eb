// The main menu's own commands driven by scripted keys and clicks: ERASE with its Yes/No
// dialog, marking up to 12 patterns and the refusal of the 13th, activation by a second
// click, and F6.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library/pattern_sets.h"
#include "screens/main_screen/main_screen_fixture.h"

namespace sonotrace::test_support {
namespace {

// Whether cell (row, column) shows any pixel of `colour`.
bool CellHasColour(const std::vector<uint8_t>& frame, int row, int column, uint8_t colour) {
  for (int dy = 0; dy < 10; ++dy) {
    for (int dx = 0; dx < 8; ++dx) {
      if (CellPixel(frame, row, column, dx, dy) == colour) return true;
    }
  }
  return false;
}

// Whether cells (row, first..first+count-1) are all black.
bool Blank(const std::vector<uint8_t>& frame, int row, int first, int count) {
  for (int c = first; c < first + count; ++c) {
    for (int dy = 0; dy < 10; ++dy) {
      for (int dx = 0; dx < 8; ++dx) {
        if (CellPixel(frame, row, c, dx, dy) != 0) return false;
      }
    }
  }
  return true;
}

TEST_F(MainScreenTest, EraseAsksAndTheDialogTakesKeysAndClicks) {
  struct Case {
    const char* name;
    std::vector<std::string> answer;
    bool erased;
  };
  // The dialog's buttons: Yes in row 46 columns 54..58, No in columns 62..65.
  const Case cases[] = {
      {"Enter at once answers yes", {"key Enter"}, true},
      {"Right then Enter answers no", {"key Right", "key Enter"}, false},
      {"Right, Left, Enter answers yes", {"key Right", "key Left", "key Enter"}, true},
      {"Esc answers no", {"key Esc"}, false},
      {"y answers yes", {"key y"}, true},
      {"N answers no", {"key N"}, false},
      {"other keys are ignored", {"key x", "key Space", "key Enter"}, true},
      {"a click on Yes answers yes", {"click 450 465"}, true},
      {"a click on No selects it, a second one answers no",
       {"click 510 465", "click 510 465"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    std::filesystem::create_directories(run().directory() / "checks" / "check003");
    std::ofstream(run().directory() / "checks" / "check003" / "03151200.wav") << "check";
    // ERASE of table row 2 (pattern 3): Left from PLAY, two rows down, Enter.
    std::vector<std::string> events = {"key Left", "key Down", "key Down", "key Enter"};
    events.insert(events.end(), c.answer.begin(), c.answer.end());
    events.push_back("mouse 600 420");  // the pointer away from the message area
    double end = 0;
    const std::string script = Timed(events, end);
    std::vector<uint8_t> asking;
    std::vector<uint8_t> after;
    At(1.2, [&] { asking = run().RenderIndexes(); });  // between the Enter and the answer
    At(end + 0.2, [&] { after = run().RenderIndexes(); });
    EXPECT_EQ(RunScript(script), 0);

    // The question in light red with the buttons below it, Yes highlighted.
    ASSERT_FALSE(asking.empty());
    EXPECT_TRUE(CellHasColour(asking, 44, 46, 12));  // "E" of "ERASE Existing Pattern-003 ?"
    EXPECT_TRUE(CellHasColour(asking, 45, 53, 12));  // the top-left corner of Yes
    EXPECT_EQ(CellPixel(asking, 46, 54, 0, 0), 15);  // Yes is highlighted
    EXPECT_EQ(CellPixel(asking, 46, 62, 0, 0), 0);

    // Afterwards the message area is clear again and the table shows the outcome.
    ASSERT_FALSE(after.empty());
    EXPECT_TRUE(Blank(after, 44, 46, 28));
    for (int row = 45; row <= 47; ++row) EXPECT_TRUE(Blank(after, row, 53, 14)) << row;
    EXPECT_EQ(run().HostFileExists("patterns/patt003.wav"), !c.erased);
    EXPECT_EQ(run().HostFileExists("checks/check003"), !c.erased);
    EXPECT_EQ(IsExisting(program(), 3), !c.erased);
    EXPECT_EQ(IsMarked(program(), 3), !c.erased);
    EXPECT_EQ(CellHasColour(after, 33, 6, 15), !c.erased);  // "  3" white only while it exists
    EXPECT_EQ(CellHasColour(after, 44, 38, 15), true);      // the count, 1 or 2
    EXPECT_TRUE(IsExisting(program(), 7));
    EXPECT_EQ(program().screen.selected_spot, 14);
  }
}

TEST_F(MainScreenTest, EraseOnARowWithoutAPatternAsksNothing) {
  Start();
  double end = 0;
  const std::string script = Timed({"key Left", "key Enter"}, end);  // ERASE of pattern 1
  std::vector<uint8_t> after;
  At(end, [&] { after = run().RenderIndexes(); });
  EXPECT_EQ(RunScript(script), 0);
  ASSERT_FALSE(after.empty());
  EXPECT_TRUE(Blank(after, 44, 46, 28));
  EXPECT_TRUE(IsExisting(program(), 3));
  EXPECT_TRUE(IsExisting(program(), 7));
}

TEST_F(MainScreenTest, TwelveMarksAtMostAndTheThirteenthIsRefused) {
  ProgramRunConfig config;
  auto recording = RecordingWith7(60, -1);
  Start();
  for (uint8_t n = 1; n <= 13; ++n) {
    run().StorePattern(n, Chirp(kPatternSamples, 200 + 40 * n, 1800 - 30 * n, 0.5));
  }
  // The library scan marks the 12 lowest. COMPARE of row 11 is pattern 12; one row further
  // down the list scrolls and row 11 is pattern 13.
  std::vector<std::string> events = {"key Right"};
  for (int i = 0; i < 12; ++i) events.push_back("key Down");
  events.push_back("key Enter");  // pattern 13: refused, the message waits for a key
  const int message_index = static_cast<int>(events.size());
  events.push_back("key Space");  // ends the wait
  events.insert(events.end(), {"key Up", "key Enter", "key Down", "key Enter"});
  double end = 0;
  const std::string script = Timed(events, end);
  std::vector<uint8_t> message;
  std::vector<uint8_t> after_key;
  At(0.5 + 0.2 * message_index - 0.05, [&] { message = run().RenderIndexes(); });
  At(0.5 + 0.2 * message_index + 0.15, [&] { after_key = run().RenderIndexes(); });
  std::vector<int> marked_at_message;
  At(0.5 + 0.2 * message_index - 0.04, [&] {
    for (int n = 1; n <= 13; ++n) {
      if (IsMarked(program(), static_cast<uint8_t>(n))) marked_at_message.push_back(n);
    }
  });
  EXPECT_EQ(RunScript(script), 0);

  ASSERT_FALSE(message.empty());
  EXPECT_TRUE(CellHasColour(message, 44, 43, 12));  // "You may mark only up to 12 patterns."
  EXPECT_TRUE(CellHasColour(message, 46, 54, 12));  // "Press any key"
  EXPECT_EQ(marked_at_message, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  ASSERT_FALSE(after_key.empty());
  EXPECT_TRUE(Blank(after_key, 44, 43, 36));
  EXPECT_TRUE(Blank(after_key, 46, 54, 13));

  std::vector<int> marked;
  for (int n = 1; n <= 13; ++n) {
    if (IsMarked(program(), static_cast<uint8_t>(n))) marked.push_back(n);
  }
  EXPECT_EQ(marked, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13}));
  EXPECT_EQ(program().catalogue.list_top, 2);
}

TEST_F(MainScreenTest, ASecondClickOnACellActivatesIt) {
  Start();
  // COMPARE of table row 2 (pattern 3, marked) at row 33, column 22.
  double end = 0;
  const std::string script = Timed({"click 180 335", "mouse 600 400", "click 180 335"}, end);
  bool marked_after_first = false;
  At(0.6, [&] { marked_after_first = IsMarked(program(), 3); });
  EXPECT_EQ(RunScript(script), 0);
  EXPECT_TRUE(marked_after_first);
  EXPECT_EQ(program().screen.selected_spot, 38);
  EXPECT_FALSE(IsMarked(program(), 3));
  EXPECT_TRUE(IsMarked(program(), 7));
}

TEST_F(MainScreenTest, F6SavesTheScreenWithItsMessageInThePicture) {
  Start();
  std::vector<uint8_t> after;
  At(1.5, [&] { after = run().RenderIndexes(); });
  EXPECT_EQ(RunScript("0.5 key F6\n2 quit\n"), 0);
  const std::string bmp = run().ReadHostFile("sonotrac.bmp");
  ASSERT_EQ(bmp.size(), 153'718u);
  // Display row 45 (pixel row 454 + 0..9) is file row 479 - y; "S" of the message at
  // column 50 holds white pixels in the picture, and the screen no longer shows it.
  bool white = false;
  for (int y = 450; y < 460; ++y) {
    const std::size_t row_start = 118 + static_cast<std::size_t>(479 - y) * 320;
    for (int x = 400; x < 408; ++x) {
      const auto byte = static_cast<uint8_t>(bmp[row_start + x / 2]);
      if (((x % 2 == 0) ? byte >> 4 : byte & 0x0F) == 15) white = true;
    }
  }
  EXPECT_TRUE(white);
  ASSERT_FALSE(after.empty());
  EXPECT_TRUE(Blank(after, 45, 50, 22));
  // The highlight stays where it was.
  EXPECT_EQ(program().screen.selected_spot, 24);
  EXPECT_EQ(CellPixel(after, 31, 15, 0, 0), 15);
}

TEST_F(MainScreenTest, SourceAndVolumeKeysKeepTheHighlightAndStayInRange) {
  Start();
  std::vector<std::string> events = {"key s", "key s"};              // LineIn -> CD -> Mic
  for (int i = 0; i < 10; ++i) events.push_back("key >");            // 22 -> 31, then nothing
  events.insert(events.end(), {"key [", "key {", "click 600 155"});  // output 20; LineIn
  double end = 0;
  const std::string script = Timed(events, end);
  std::vector<uint8_t> frame;
  int source_before_click = -1;
  At(end - 0.25, [&] { source_before_click = program().settings.source; });
  At(end + 0.1, [&] { frame = run().RenderIndexes(); });
  EXPECT_EQ(RunScript(script), 0);
  EXPECT_EQ(source_before_click, kSourceMicrophone);
  EXPECT_EQ(program().settings.source, kSourceLineIn);
  EXPECT_EQ(program().settings.input_volume, 31);
  EXPECT_EQ(program().settings.output_volume, 20);
  ASSERT_FALSE(frame.empty());
  EXPECT_TRUE(CellHasColour(frame, 15, 72, 15));   // LineIn white
  EXPECT_FALSE(CellHasColour(frame, 17, 73, 15));  // Mic. grey
  EXPECT_EQ(CellPixel(frame, 31, 15, 0, 0), 15);   // the highlight stayed on PLAY row 0
}

}  // namespace
}  // namespace sonotrace::test_support
