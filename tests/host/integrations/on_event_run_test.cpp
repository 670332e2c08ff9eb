// --on-event in a real run: the command gets each event of the scan on its standard input
// and in its variables, the stored remark (shell syntax and quotes) as data.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace sonotrace::test_support {
namespace {

class OnEventRunTest : public EndToEndTest {
 protected:
  std::string Q(const std::string& name) const { return ShellQuote(Path(name).string()); }
};

TEST_F(OnEventRunTest, EachEventOfAScanReachesTheCommandWithItsRemarkAsData) {
  const std::string format = "-r 6144 -c 1 -b 16 ";
  Sox("-n " + format + Q("p7.wav") + " synth 3 sine 200-1800 gain -6");
  Sox("-n " + format + Q("noise.wav") + " synth 8 pinknoise gain -30");
  Sox(Q("p7.wav") + " " + Q("p7_fast.wav") + " speed 1.012 rate 6144");
  Sox(Q("p7_fast.wav") + " " + Q("p7_twice.wav") + " pad 0.2 0.6 repeat 1");
  Sox("-m " + Q("noise.wav") + " " + Q("p7_twice.wav") + " " + Q("rec.wav") + " trim 0 7.6");
  const std::string remark = "$(touch owned) `id` \"q\" 'x';";
  ASSERT_EQ(
      Sonotrace("--import-pattern=7 --from=" + Q("p7.wav") + " --remark=" + ShellQuote(remark))
          .exit_code,
      0);
  // The command: a shell the user names, writing what it got into one file per event.
  const std::string command =
      "/bin/sh -c 'cat > \"$0/event_$SONOTRACE_PEAK_SAMPLES.json\"; "
      "printf %s \"$SONOTRACE_REMARK\" > \"$0/remark_$SONOTRACE_PEAK_SAMPLES\"' " +
      Path("").string();
  ASSERT_EQ(Sonotrace("--input=" + Q("rec.wav") + " --headless --event-window=0.5 --events=" +
                      Q("events.json") + " --on-event=" + ShellQuote(command) + " /i /p7 /t32")
                .exit_code,
            0);
  EXPECT_EQ(ReadFile("stderr.txt"), "");
  std::vector<std::string> lines = Lines(ReadFile("events.json"));
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) {
    const nlohmann::json expected = nlohmann::json::parse(line);
    const std::string peak = std::to_string(expected["peak_samples"].get<long>());
    const std::string input = ReadFile("event_" + peak + ".json");
    ASSERT_FALSE(input.empty()) << peak;
    const nlohmann::json got = nlohmann::json::parse(input);
    for (const auto& [key, value] : expected.items()) EXPECT_EQ(got[key], value) << key;
    EXPECT_EQ(got["remark"], remark);
    EXPECT_EQ(ReadFile("remark_" + peak), remark);
  }
  EXPECT_FALSE(std::filesystem::exists(Path("owned")));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "owned"));
}

}  // namespace
}  // namespace sonotrace::test_support
