// A comparison started from the COMPARE heading and ended with Esc comes back to the main
// screen as it was left; many such cycles leave memory and file descriptors as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library/pattern_sets.h"
#include "screens/main_screen/main_screen_fixture.h"

namespace sonotrace::test_support {
namespace {

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

long ResidentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct MenuView {
  int spot = 0;
  int list_top = 0;
  std::vector<int> marked;
  int existing = 0;
  bool operator==(const MenuView&) const = default;
};

MenuView ViewOf(const Program& program) {
  MenuView view{
      program.screen.selected_spot, program.catalogue.list_top, {}, CountExisting(program)};
  for (int n = 1; n <= 255; ++n) {
    if (IsMarked(program, static_cast<uint8_t>(n))) view.marked.push_back(n);
  }
  return view;
}

TEST_F(MainScreenTest, TheCompareHeadingStartsAComparisonAndEscComesBack) {
  Start();
  // Unmark 3 (COMPARE of row 2), then the heading (Up from COMPARE row 0) and Enter.
  const std::string script =
      "0.5 key Right\n0.7 key Down\n0.9 key Down\n1.1 key Enter\n"  // pattern 3 unmarked
      "1.3 key Up\n1.5 key Up\n1.7 key Up\n"                        // the heading
      "1.9 key Enter\n"                                             // the comparison
      "3.5 key Esc\n"
      "5 quit\n";
  MenuView before;
  MenuView after;
  std::vector<uint8_t> frame;
  At(1.8, [&] { before = ViewOf(program()); });
  At(4.5, [&] {
    after = ViewOf(program());
    frame = run().RenderIndexes();
  });
  EXPECT_EQ(RunScript(script), 0);
  EXPECT_EQ(run().main_screens(), 2);
  EXPECT_GT(run().turns(), 24);  // about 1.5 s of comparison
  EXPECT_EQ(before.spot, 60);
  EXPECT_EQ(before.marked, std::vector<int>{7});
  EXPECT_EQ(after, before);
  // The log has the comparison's header and its finish line.
  const std::string log = run().ReadHostFile("listing.lst");
  EXPECT_NE(log.find("Start at"), std::string::npos);
  EXPECT_NE(log.find("Finish at"), std::string::npos);
  // The main screen drawn anew, the heading highlighted.
  ASSERT_FALSE(frame.empty());
  EXPECT_EQ(CellPixel(frame, 29, 20, 0, 0), 15);
  EXPECT_EQ(CellPixel(frame, 0, 31, 0, 0), 0);
}

TEST_F(MainScreenTest, AQuitDuringAComparisonEndsItAsEscThenLeavesThroughExit) {
  Start();
  EXPECT_EQ(RunScript("0.5 key Right\n0.7 key Up\n0.9 key Enter\n2 quit\n"), 0);
  EXPECT_GT(run().turns(), 0);
  EXPECT_EQ(run().main_screens(), 2);  // built again after the comparison, then EXIT
  const std::string log = run().ReadHostFile("listing.lst");
  EXPECT_NE(log.find("Finish at"), std::string::npos);
  EXPECT_EQ(run().TextRow(20).substr(0, 30), "Exit by User with ERRORLEVEL=0");
}

TEST_F(MainScreenTest, TheEndOfTheInputEndsAComparisonAsEscThenExitInAHeadlessRun) {
  Start("", 4);
  EXPECT_EQ(RunScript("0.5 key Right\n0.7 key Up\n0.9 key Enter\n"), 0);
  EXPECT_GT(run().turns(), 0);
  EXPECT_EQ(run().main_screens(), 2);
  EXPECT_NE(run().ReadHostFile("listing.lst").find("Finish at"), std::string::npos);
  EXPECT_EQ(run().TextRow(20).substr(0, 30), "Exit by User with ERRORLEVEL=0");
}

TEST_F(MainScreenTest, TheHeadingWithoutMarksDoesNothing) {
  Start();
  // Unmark both (COMPARE of rows 2 and 6), then Enter on the heading.
  const std::string script =
      "0.5 key Right\n0.7 key Down\n0.9 key Down\n1.1 key Enter\n"
      "1.3 key Down\n1.5 key Down\n1.7 key Down\n1.9 key Down\n2.1 key Enter\n"
      "2.3 key Home\n2.5 key Up\n2.7 key Enter\n3.5 quit\n";
  EXPECT_EQ(RunScript(script), 0);
  EXPECT_EQ(run().main_screens(), 1);
  EXPECT_EQ(run().turns(), 0);
  EXPECT_EQ(CountMarked(program()), 0);
  EXPECT_EQ(program().screen.selected_spot, 60);
}

TEST_F(MainScreenTest, TwoHundredComparisonsLeaveMemoryAndDescriptorsAsTheyWere) {
  constexpr int kCycles = 200;
  constexpr double kCycleSeconds = 0.8;
  Start("", 0.5 + kCycles * kCycleSeconds + 5);
  std::string script = "0.3 key Right\n0.5 key Up\n";  // the heading
  for (int i = 0; i < kCycles; ++i) {
    const double at = 1 + i * kCycleSeconds;
    script += std::to_string(at) + " key Enter\n" + std::to_string(at + 0.4) + " key Esc\n";
  }
  script += std::to_string(1 + kCycles * kCycleSeconds + 0.5) + " quit\n";
  int descriptors_early = 0;
  long memory_early = 0;
  int descriptors_late = 0;
  long memory_late = 0;
  MenuView first;
  MenuView last;
  again = [&](int shown) {
    if (shown == 20) {
      descriptors_early = OpenDescriptors();
      memory_early = ResidentKilobytes();
      first = ViewOf(program());
    }
    if (shown == kCycles + 1) {
      descriptors_late = OpenDescriptors();
      memory_late = ResidentKilobytes();
      last = ViewOf(program());
    }
  };
  EXPECT_EQ(RunScript(script), 0);
  EXPECT_EQ(run().main_screens(), kCycles + 1);
  EXPECT_EQ(descriptors_late, descriptors_early);
  // Nothing of the run is allocated per comparison; a page or two of allocator noise aside.
  // Under AddressSanitizer freed blocks stay in its quarantine, so the resident size grows
  // anyway; there its leak check at the end of the run stands in.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(memory_late - memory_early, 256) << memory_early << " -> " << memory_late;
#endif
  EXPECT_EQ(last, first);
}

}  // namespace
}  // namespace sonotrace::test_support
