// A comparison that cannot start: patterns 4, 9 and 20 marked, 9 and 20 recorded from
// silence. The refusal names the first refused pattern only, waits for a key, and nothing
// reaches the disk; the main screen follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/comparison/comparison_fixture.h"

namespace sonotrace::test_support {
namespace {

TEST(Refusal, NamesTheFirstRefusedPatternAndWritesNothing) {
  ProgramRun run(" /i /c /p4,9,20", RecordingWith7(4, 0));
  run.StorePattern(4, Pattern7());
  const std::vector<int16_t> silence(kPatternSamples, 0);
  run.StorePattern(9, silence);
  run.StorePattern(20, silence);

  // The texts of the graphics screen (the start-up report and the exit are in text mode).
  std::vector<WrittenText> texts;
  run.watched().on_write_string = [&](uint8_t row, uint8_t column, uint8_t colour,
                                      std::string_view text) {
    if (run.pc().video_bios().mode() != platform::VideoBios::kGraphicsMode) return;
    texts.push_back({run.turns(), row, column, colour, std::string(text)});
  };
  // The refusal's wait for a key: the screen as the user sees it, then a key.
  std::vector<uint8_t> waiting_screen;
  run.watched().on_idle = [&] {
    if (!waiting_screen.empty() || texts.empty() || texts.back().text != "Press any key") return;
    waiting_screen = run.RenderIndexes();
    run.PressKey(NamedKey("Enter"));
  };

  EXPECT_EQ(run.Run(), 0);

  std::vector<std::string> refusal;
  for (const WrittenText& t : texts) {
    refusal.push_back(std::to_string(t.row) + "," + std::to_string(t.column) + "," +
                      std::to_string(t.colour) + " " + t.text);
  }
  const std::vector<std::string> expected = {
      "15,27,7 Please Wait Few Seconds...",
      "14,18,12 Sorry, but Your Pattern-009 is not acceptable.",
      "15,11,12 So, RECORD a new pattern, please (try increase the volume).",
      "23,33,15 Press any key",
  };
  // After the key the main screen follows, drawn from its title on (the mode kept).
  ASSERT_GT(refusal.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(refusal.begin(), refusal.begin() + 4), expected);
  EXPECT_EQ(refusal[4], "0,31,9 *** SONOTRACE ***");
  EXPECT_EQ(run.turns(), 0);
  EXPECT_FALSE(run.HostFileExists("listing.lst"));
  EXPECT_FALSE(run.HostFileExists("checks"));
  EXPECT_FALSE(run.HostFileExists("sonotrac.bmp"));
  EXPECT_EQ(run.TextRow(20).substr(0, 30), "Exit by User with ERRORLEVEL=0");

  ASSERT_FALSE(waiting_screen.empty());
  // The two light red lines and the white "Press any key" on an otherwise clear screen.
  ExpectLooksAsReviewed(waiting_screen, std::filesystem::path(SONOTRACE_SOURCE_DIR) /
                                            "tests/fixtures/e2e/refusal.png");
}

}  // namespace
}  // namespace sonotrace::test_support
