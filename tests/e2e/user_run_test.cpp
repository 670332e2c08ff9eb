// A user's batch run, headless on recordings: patterns 3 and 7 imported from sounds, a
// recording with pattern 7 inside noise, and what the program leaves behind — its exit code,
// "listing.lst", the check file, the --report and --likeness files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/json_records.h"
#include "support/sox.h"

namespace sonotrace::test_support {
namespace {

// Pattern 7 starts at a sample that is not on a block boundary, so the match is found in
// the block that holds its last sample.
constexpr int kPattern7At = 25'190;
constexpr int kPattern7End = kPattern7At + kPatternSamples;  // 43,622
constexpr int kRecordingSamples = 12 * kRateHz;              // 288 blocks

class UserRunTest : public EndToEndTest {
 protected:
  void SetUp() override {
    const std::string format = "-r 6144 -c 1 -b 16 ";
    Sox("-n " + format + Q("p3.wav") + " synth 3 sine 1500-400 gain -6");
    Sox("-n " + format + Q("p7.wav") + " synth 3 sine 200-1800 gain -6");
    Sox("-n " + format + Q("noise.wav") + " synth 12 pinknoise gain -30");
    Sox(Q("p7.wav") + " " + Q("p7_at.wav") + " pad " + std::to_string(kPattern7At) + "s 0");
    Sox("-m " + Q("noise.wav") + " " + Q("p7_at.wav") + " " + Q("rec.wav") + " trim 0 " +
        std::to_string(kRecordingSamples) + "s");
    // The same sound played 1.2 % fast: a weaker match (Likeness about 45).
    Sox(Q("p7.wav") + " " + Q("p7_fast.wav") + " speed 1.012 rate 6144 pad " +
        std::to_string(kPattern7At) + "s 0");
    Sox("-m " + Q("noise.wav") + " " + Q("p7_fast.wav") + " " + Q("rec_fast.wav") + " trim 0 " +
        std::to_string(kRecordingSamples) + "s");

    ProgramResult stored = Sonotrace("--import-pattern=3 --from=" + Q("p3.wav"));
    EXPECT_EQ(stored.output, "pattern 003 stored: Pattern-003\n");
    stored = Sonotrace("--import-pattern=7 --from=" + Q("p7.wav") + " --remark='Rising chirp'");
    EXPECT_EQ(stored.output, "pattern 007 stored: Rising chirp\n");
  }

  std::string Q(const std::string& name) const { return ShellQuote(Path(name).string()); }

  static constexpr char kHeader[] =
      "\r\n\r\n\r\nStart at  10:02  25 Sep 2024\r\n The Compared Patterns are:"
      "\r\n  Pattern-003\r\n  Rising chirp";
  static constexpr char kClock[] = "--clock=2024-09-25T10:02:00";
};

// The values of one JSON report line, by key ("position_samples" -> 43775).
long JsonNumber(const std::string& line, const std::string& key) {
  const std::size_t at = line.find("\"" + key + "\":");
  if (at == std::string::npos) return -1;
  return std::strtol(line.c_str() + at + key.size() + 3, nullptr, 10);
}

TEST_F(UserRunTest, AutoExitEndsWithThePatternNumberAndLeavesLogCheckFileAndReport) {
  const ProgramResult run = Sonotrace(std::string("--input=") + Q("rec.wav") + " --headless " +
                                      kClock + " --report=" + Q("report.json") + " /i /a /c /p3,7");
  EXPECT_EQ(run.exit_code, 7);
  const std::vector<std::string> screen = Lines(run.output);
  ASSERT_EQ(screen.size(), 22u) << run.output;
  EXPECT_EQ(screen[20], "Coincidence with the Pattern-007");
  EXPECT_EQ(screen[21], " Auto-Exit with ERRORLEVEL=007");
  EXPECT_EQ(ReadFile("stderr.txt"), "");

  // The header and one coincidence line naming the check file; no finish line.
  EXPECT_EQ(
      ReadFile("listing.lst"),
      std::string(kHeader) +
          "\r\n          10:02  25 Sep 2024   Rising chirp  ( \\checks\\check007\\09251002.wav )");

  // One coincidence record: pattern 7 in Slot 1, found in the block that holds its last
  // sample; then the closing record with the exit code.
  const std::vector<std::string> records = ReadJsonRecords(Path("report.json"));
  const std::vector<std::string> coincidences = RecordsOfType(records, "coincidence");
  ASSERT_EQ(coincidences.size(), 1u);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(
      records.back(),
      R"({"comparisons":1,"ending":"auto-exit","exit_code":7,"lost_samples":0,"message":"","type":"end"})");
  const std::string& report = coincidences[0];
  EXPECT_EQ(JsonNumber(report, "pattern"), 7);
  EXPECT_EQ(JsonNumber(report, "slot"), 1);
  EXPECT_GE(JsonNumber(report, "likeness"), 32);
  const long last_sample = JsonNumber(report, "position_samples");
  EXPECT_EQ((last_sample + 1) % kBlockSamples, 0);
  EXPECT_GE(last_sample, kPattern7End - 1);
  EXPECT_LT(last_sample, kPattern7End - 1 + kBlockSamples);

  // The check file, read by sox: three seconds at 6144 Hz, the recording's own samples up to
  // the block that made the coincidence.
  const std::string check = "checks/check007/09251002.wav";
  const test_support::SoxInfo info = test_support::Soxi(Path(check));
  EXPECT_EQ(info.rate, "6144");
  EXPECT_EQ(info.channels, "1");
  EXPECT_EQ(info.bits, "16");
  EXPECT_EQ(info.duration_seconds, "3.000000");
  const std::vector<int16_t> saved = SoxSamples(check);
  const std::vector<int16_t> recorded =
      SoxSamples("rec.wav", static_cast<int>(last_sample + 1 - kPatternSamples), kPatternSamples);
  ASSERT_EQ(saved.size(), static_cast<std::size_t>(kPatternSamples));
  EXPECT_TRUE(saved == recorded);
  EXPECT_TRUE(std::filesystem::is_empty(Path("checks/check003")));
}

TEST_F(UserRunTest, WithoutThePatternTheRunEndsAtTheEndOfTheInputWithTheFinishLine) {
  const ProgramResult run = Sonotrace(std::string("--input=") + Q("noise.wav") + " --headless " +
                                      kClock + " --report=" + Q("report.json") +
                                      " --likeness=" + Q("likeness.csv") + " /i /a /c /p3,7");
  EXPECT_EQ(run.exit_code, 0);
  const std::vector<std::string> screen = Lines(run.output);
  ASSERT_EQ(screen.size(), 21u) << run.output;
  EXPECT_EQ(screen[20], "Exit by User with ERRORLEVEL=0");
  EXPECT_EQ(ReadFile("listing.lst"), std::string(kHeader) + "\r\nFinish at 10:02  25 Sep 2024");
  EXPECT_EQ(
      ReadJsonRecords(Path("report.json")),
      std::vector<std::string>{
          R"({"comparisons":1,"ending":"exit","exit_code":0,"lost_samples":0,"message":"","type":"end"})"});
  EXPECT_TRUE(std::filesystem::is_empty(Path("checks/check003")));
  EXPECT_TRUE(std::filesystem::is_empty(Path("checks/check007")));

  // One row per comparison step, each naming the last sample of its block: every block of
  // the recording was compared once.
  const std::vector<std::string> rows = Lines(ReadFile("likeness.csv"));
  ASSERT_EQ(rows.size(), 1u + kRecordingSamples / kBlockSamples);
  EXPECT_EQ(rows[0], "step,position_samples,slot0,slot1");
  for (std::size_t step = 1; step < rows.size(); ++step) {
    const std::string prefix =
        std::to_string(step) + "," + std::to_string(step * kBlockSamples - 1) + ",";
    ASSERT_EQ(rows[step].substr(0, prefix.size()), prefix) << rows[step];
  }
}

TEST_F(UserRunTest, WithoutImmediateABatchRunLeavesTheMainScreenThroughExit) {
  // Nobody at the terminal: the voice test ends at once, the main screen watches the input
  // until its end and leaves through EXIT; the batch Enter starts nothing there.
  const ProgramResult run = Sonotrace("--input=" + Q("noise.wav") + " --headless " + kClock);
  EXPECT_EQ(run.exit_code, 0);
  const std::vector<std::string> screen = Lines(run.output);
  ASSERT_EQ(screen.size(), 21u) << run.output;
  EXPECT_EQ(screen[20], "Exit by User with ERRORLEVEL=0");
  EXPECT_FALSE(std::filesystem::exists(Path("listing.lst")));
  EXPECT_TRUE(std::filesystem::exists(Path("patterns/patt003.wav")));
}

TEST_F(UserRunTest, AScriptDrivesTheHeadlessMainScreen) {
  // The script ends the voice test, unmarks pattern 3, starts a comparison of pattern 7 from
  // the COMPARE heading, ends it with Esc and leaves with Esc, Enter.
  std::ofstream(Path("script.txt")) << "0.5 key Space\n"
                                       "3 key Right\n3.2 key Down\n3.4 key Down\n3.6 key Enter\n"
                                       "3.8 key Up\n4 key Up\n4.2 key Up\n4.4 key Enter\n"
                                       "6 key Esc\n7 key Esc\n7.3 key Enter\n";
  const ProgramResult run = Sonotrace("--input=" + Q("noise.wav") + " --headless " + kClock +
                                      " --script=" + Q("script.txt"));
  EXPECT_EQ(run.exit_code, 0);
  const std::vector<std::string> screen = Lines(run.output);
  ASSERT_EQ(screen.size(), 21u) << run.output;
  EXPECT_EQ(screen[20], "Exit by User with ERRORLEVEL=0");
  EXPECT_EQ(ReadFile("listing.lst"),
            "\r\n\r\n\r\nStart at  10:02  25 Sep 2024\r\n The Compared Patterns are:"
            "\r\n  Rising chirp\r\nFinish at 10:02  25 Sep 2024");
}

TEST_F(UserRunTest, TheThresholdDecidesAboutAWeakerMatch) {
  const std::string common = std::string("--input=") + Q("rec_fast.wav") + " --headless " + kClock +
                             " --likeness=" + Q("likeness.csv") + " /i /a /p3,7";
  EXPECT_EQ(Sonotrace(common).exit_code, 7);  // the default threshold 32

  int best = 0;
  const std::vector<std::string> rows = Lines(ReadFile("likeness.csv"));
  for (std::size_t row = 1; row < rows.size(); ++row) {
    best = std::max(best, std::atoi(rows[row].substr(rows[row].rfind(',') + 1).c_str()));
  }
  EXPECT_GE(best, 32);
  EXPECT_LT(best, 54);

  std::filesystem::remove(Path("listing.lst"));
  const ProgramResult strict = Sonotrace(common + " /t54");
  EXPECT_EQ(strict.exit_code, 0);
  EXPECT_EQ(Lines(strict.output).back(), "Exit by User with ERRORLEVEL=0");
  EXPECT_EQ(ReadFile("listing.lst"), std::string(kHeader) + "\r\nFinish at 10:02  25 Sep 2024");
}

TEST_F(UserRunTest, EscFromAScriptEndsTheComparisonBeforeTheMatch) {
  std::ofstream(Path("keys.txt")) << "# leave before pattern 7 comes (at 4.1 s)\n1.5 key Esc\n";
  const ProgramResult run = Sonotrace(std::string("--input=") + Q("rec.wav") + " --headless " +
                                      kClock + " --script=" + Q("keys.txt") +
                                      " --likeness=" + Q("likeness.csv") + " /i /a /c /p3,7");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(Lines(run.output).back(), "Exit by User with ERRORLEVEL=0");
  EXPECT_EQ(ReadFile("listing.lst"), std::string(kHeader) + "\r\nFinish at 10:02  25 Sep 2024");
  EXPECT_TRUE(std::filesystem::is_empty(Path("checks/check007")));
  const std::size_t steps = Lines(ReadFile("likeness.csv")).size() - 1;
  EXPECT_GT(steps, 0u);
  EXPECT_LT(steps, 36u);  // at most 1.5 s of input
}

TEST_F(UserRunTest, ASilentPatternIsRefusedAndNothingIsWritten) {
  Sox("-n -r 6144 -c 1 -b 16 " + Q("silence.wav") + " trim 0 3");
  // The import tries the comparison's rule first: refused with the reason, nothing stored.
  Sonotrace("--import-pattern=9 --from=" + Q("silence.wav"));
  EXPECT_NE(ReadFile("stderr.txt").find("pattern 009 not stored: a comparison would refuse"),
            std::string::npos)
      << ReadFile("stderr.txt");
  EXPECT_NE(ReadFile("stderr.txt").find("--force stores them anyway"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Path("patterns/patt009.wav")));
  for (const char* number : {"9", "20"}) {
    Sonotrace(std::string("--import-pattern=") + number + " --from=" + Q("silence.wav") +
              " --force");
  }
  Sonotrace("--import-pattern=4 --from=" + Q("p7.wav"));
  // The listing says which of them a comparison refuses.
  const std::vector<std::string> listed = Lines(Sonotrace("--list-patterns").output);
  for (const std::string& line : listed) {
    const bool silent = line.rfind("009", 0) == 0 || line.rfind("020", 0) == 0;
    EXPECT_EQ(silent, line.find("(refused by a comparison: silence or digital silence)") !=
                          std::string::npos)
        << line;
  }
  const ProgramResult run =
      Sonotrace(std::string("--input=") + Q("rec.wav") + " --headless " + kClock +
                " --report=" + Q("report.json") + " /i /a /c /p4,9,20");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(Lines(run.output).back(), "Exit by User with ERRORLEVEL=0");
  EXPECT_FALSE(std::filesystem::exists(Path("listing.lst")));
  EXPECT_FALSE(std::filesystem::exists(Path("checks")));
  EXPECT_FALSE(std::filesystem::exists(Path("sonotrac.bmp")));
  // The refusal is said once on standard error and ends the report.
  EXPECT_EQ(ReadFile("stderr.txt"), "sonotrace: Sorry, but Your Pattern-009 is not acceptable.\n");
  EXPECT_EQ(
      ReadJsonRecords(Path("report.json")),
      std::vector<std::string>{
          R"({"comparisons":0,"ending":"refused-pattern","exit_code":0,"lost_samples":0,"message":"Sorry, but Your Pattern-009 is not acceptable.","type":"end"})"});
}

}  // namespace
}  // namespace sonotrace::test_support
