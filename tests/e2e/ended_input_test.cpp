// What a user is told about the input: a file input that ends in a window is said on
// standard error and in the window's title, and RECORD and COMPARE after that say why they
// do nothing useful (the screens stay as they are); the default window never is larger than
// the display; a selected source with nothing behind it is said once at the start; and
// --loop plays a file input again and again.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/child_process.h"
#include "support/json_records.h"
#include "support/xvfb_server.h"

namespace sonotrace::test_support {
namespace {

using namespace std::chrono_literals;

class EndedInputTest : public EndToEndTest {
 protected:
  std::string Q(const std::string& name) const { return ShellQuote(Path(name).string()); }

  void WriteScript(const std::string& text) { std::ofstream(Path("script.txt")) << text; }

  static std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
      ++count;
    }
    return count;
  }

  static constexpr char kFormat[] = "-r 6144 -c 1 -b 16 ";
};

TEST_F(EndedInputTest, AWindowSaysTheInputEndedAndWhyRecordAndCompareThenDoNothing) {
  if (!XvfbServer::Available() || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  Sox(std::string("-n ") + kFormat + Q("short.wav") + " synth 1 pinknoise gain -20");
  Sox(std::string("-n ") + kFormat + Q("p2.wav") + " synth 3 sine 200-1800 gain -6");
  ASSERT_EQ(Sonotrace("--import-pattern=2 --from=" + Q("p2.wav")).exit_code, 0);
  // The voice test ends; RECORD on row 0 (pattern 1) after the input's one second; then
  // pattern 1 unmarked in the COMPARE column and a comparison of pattern 2 from the heading.
  WriteScript(
      "1 key Space\n"
      "5 key Left\n5.3 key Left\n5.6 key Enter\n"
      "11 key Right\n11.3 key Right\n11.6 key Right\n11.9 key Enter\n"
      "12.2 key Up\n12.5 key Enter\n"
      "14 quit\n");
  XvfbServer server;
  std::string error;
  // Smaller than the default window (scale 2: 1280x960).
  ASSERT_TRUE(server.Start(error, 1024, 768)) << error;
  ChildProcess program;
  ASSERT_TRUE(program.Start(
      {SONOTRACE_BINARY, "--dir=" + directory_.path().string(),
       "--line=" + Path("short.wav").string(), "--output-wav=" + Path("out.wav").string(),
       "--script=" + Path("script.txt").string(), "--report=" + Path("report.json").string()},
      EnvironmentWithDisplay(server.display()), Path("window.out"), Path("window.err")));
  const std::string id = server.FindWindow("sonotrace");
  ASSERT_FALSE(id.empty()) << "no window appeared";
  const std::string display = "DISPLAY=" + server.display() + " ";
  std::string geometry;
  RunCommand(display + "xdotool getwindowgeometry --shell " + id, geometry);
  EXPECT_NE(geometry.find("WIDTH=640\n"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("HEIGHT=480\n"), std::string::npos) << geometry;

  // The title tells of the end once it came (the input ends about a second after the
  // main screen opens).
  std::string title;
  for (int poll = 0; poll < 200 && title != "sonotrace - the input has ended\n"; ++poll) {
    RunCommand(display + "xdotool getwindowname " + id, title);
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(title, "sonotrace - the input has ended\n");
  ASSERT_EQ(program.Wait(40s), std::optional<int>(0));

  const std::string said = ReadFile("window.err");
  EXPECT_EQ(Count(said, "sonotrace: the input file has ended"), 1u) << said;
  EXPECT_EQ(Count(said, "sonotrace: RECORD: the input has ended"), 1u) << said;
  EXPECT_EQ(Count(said, "sonotrace: COMPARE: the input has ended"), 1u) << said;
  // The screens did what they do: the silence stored as pattern 1, a comparison logged.
  EXPECT_TRUE(std::filesystem::exists(Path("patterns/patt001.wav")));
  EXPECT_NE(ReadFile("listing.lst").find("Finish at"), std::string::npos);
}

TEST_F(EndedInputTest, ASelectedSourceWithNothingBehindItIsSaidOnceAtTheStart) {
  Sox(std::string("-n ") + kFormat + Q("p3.wav") + " synth 3 sine 1500-400 gain -6");
  Sox(std::string("-n ") + kFormat + Q("line.wav") + " synth 5 pinknoise gain -30");
  ASSERT_EQ(Sonotrace("--import-pattern=3 --from=" + Q("p3.wav")).exit_code, 0);
  WriteScript("1.5 quit\n");  // a source file keeps the run in real time
  struct Case {
    const char* dos;
    bool said;
  };
  for (const Case& c : {Case{"/i /sC /p3", true}, Case{"/i /sL /p3", false}, Case{"/sM", true}}) {
    SCOPED_TRACE(c.dos);
    Sonotrace("--line=" + Q("line.wav") + " --headless --script=" + Q("script.txt") + " " + c.dos);
    const std::string said = ReadFile("stderr.txt");
    EXPECT_EQ(Count(said, "has nothing behind it"), c.said ? 1u : 0u) << said;
  }
  EXPECT_NE(ReadFile("stderr.txt").find("the selected source, microphone, has nothing behind it"),
            std::string::npos);
}

TEST_F(EndedInputTest, LoopPlaysAFileInputAgainAndAgain) {
  // Five seconds: the pattern from 1 s to 4 s in faint noise; rounds at 0, 5, 10 and 15 s.
  Sox(std::string("-n ") + kFormat + Q("p3.wav") + " synth 3 sine 1500-400 gain -6");
  Sox(std::string("-n ") + kFormat + Q("noise.wav") + " synth 5 pinknoise gain -30");
  Sox(Q("p3.wav") + " " + Q("p3_at.wav") + " pad 1 1");
  Sox("-m " + Q("noise.wav") + " " + Q("p3_at.wav") + " " + Q("rec.wav"));
  ASSERT_EQ(Sonotrace("--import-pattern=3 --from=" + Q("p3.wav")).exit_code, 0);
  WriteScript("17 key Esc\n18 quit\n");
  Sonotrace("--input=" + Q("rec.wav") + " --loop --headless --script=" + Q("script.txt") +
            " --report=" + Q("found.json") + " /i /p3");
  std::vector<int> rounds;
  for (const std::string& line : ReadJsonRecords(Path("found.json"))) {
    const nlohmann::json record = nlohmann::json::parse(line);
    if (record["type"] != "coincidence") continue;
    const double seconds = record["position_seconds"].get<double>();
    const int round = static_cast<int>(seconds / 5.0);
    // Each round's copy ends at 4 s into the round.
    EXPECT_NEAR(seconds - 5.0 * round, 4.0, 0.3) << seconds;
    if (rounds.empty() || rounds.back() != round) rounds.push_back(round);
  }
  EXPECT_EQ(rounds, (std::vector<int>{0, 1, 2}));

  // What cannot loop is refused: no file input, a pipe.
  for (const char* arguments :
       {"--loop --headless /i", "--loop --input=/dev/stdin --headless /i"}) {
    SCOPED_TRACE(arguments);
    Sonotrace(arguments);
    EXPECT_NE(ReadFile("stderr.txt").find("--loop repeats a file"), std::string::npos)
        << ReadFile("stderr.txt");
  }
}

}  // namespace
}  // namespace sonotrace::test_support
