// How a run that could not do its work ends, as a script sees it: the --report it was given
// ends with its end record however early the run stopped (an unreadable input, a bad
// option, bad DOS options, a missing or a refused pattern), the record's `ending` names why
// and `comparisons` shows whether any comparison started; --error-exit=N makes such a run
// exit with N, so that "nothing found" (0) and "could not run" differ. And a host without a
// sound card gets one line of its own on standard error, no audio library's chatter.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/json_records.h"

namespace sonotrace::test_support {
namespace {

class RunEndTest : public EndToEndTest {
 protected:
  void SetUp() override {
    const std::string format = "-r 6144 -c 1 -b 16 ";
    Sox("-n " + format + Q("p3.wav") + " synth 3 sine 1500-400 gain -6");
    Sox("-n " + format + Q("silence.wav") + " trim 0 3");
    Sox("-n " + format + Q("rec.wav") + " synth 5 pinknoise gain -30");
    Sonotrace("--import-pattern=3 --from=" + Q("p3.wav"));
    Sonotrace("--import-pattern=9 --from=" + Q("silence.wav") + " --force");
    // Bytes that are no audio format, named as a WAV file (a fixed sequence: the same every
    // run).
    std::ofstream bad(Path("bad.wav"), std::ios::binary);
    uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
      state = state * 1103515245u + 12345u;
      bad.put(static_cast<char>(state >> 24));
    }
  }

  std::string Q(const std::string& name) const { return ShellQuote(Path(name).string()); }
};

TEST_F(RunEndTest, EveryRunEndsItsReportWithWhyItEndedAndErrorsExitWithTheChosenCode) {
  struct Case {
    const char* what;
    std::string arguments;  // after --report and --error-exit
    const char* ending;
    const char* message;  // a part of the record's message and of standard error
    int comparisons;
  };
  const Case cases[] = {
      {"an input that is no audio file", "--input=" + Q("bad.wav") + " --headless /i",
       "input-unreadable", "bad.wav", 0},
      {"an unknown host option", "--headless --no-such-option /i", "bad-option",
       "unknown option --no-such-option", 0},
      {"a host option's bad value", "--scale=99 --headless /i", "bad-option", "--scale=99", 0},
      {"bad DOS options", "--input=" + Q("rec.wav") + " --headless /i /zz", "usage",
       "are not understood", 0},
      {"a pattern that does not exist", "--input=" + Q("rec.wav") + " --headless /i /p5",
       "missing-pattern", "do not exist", 0},
      {"a pattern the comparison refuses", "--input=" + Q("rec.wav") + " --headless /i /p9",
       "refused-pattern", "Pattern-009 is not acceptable", 0},
      {"a comparison to the end of the input", "--input=" + Q("rec.wav") + " --headless /i /p3",
       "exit", "", 1},
  };
  for (const Case& c : cases) {
    for (const int error_exit : {0, 99}) {
      SCOPED_TRACE(std::string(c.what) + ", --error-exit=" + std::to_string(error_exit));
      std::filesystem::remove(Path("report.json"));
      const ProgramResult run =
          Sonotrace("--report=" + Q("report.json") + " --error-exit=" + std::to_string(error_exit) +
                    " " + c.arguments + " </dev/null");
      const bool failed = std::string(c.ending) != "exit";
      EXPECT_EQ(run.exit_code, failed ? error_exit : 0);
      const std::vector<std::string> records = ReadJsonRecords(Path("report.json"));
      ASSERT_FALSE(records.empty());
      const nlohmann::json end = nlohmann::json::parse(records.back());
      EXPECT_EQ(end["type"], "end");
      EXPECT_EQ(end["ending"], c.ending);
      EXPECT_EQ(end["exit_code"], run.exit_code);
      EXPECT_EQ(end["comparisons"], c.comparisons);
      const std::string message = end["message"];
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
      if (failed) {
        EXPECT_NE(ReadFile("stderr.txt").find(c.message), std::string::npos)
            << ReadFile("stderr.txt");
      }
    }
  }
}

TEST_F(RunEndTest, ABadCommandLineNeverWritesItsReportOverAFileTheLineNames) {
  const std::string before = ReadFile("rec.wav");
  const std::string cases[] = {
      // The input comes after the bad option, so the line was never read that far.
      "--report=" + Q("rec.wav") + " --no-such-option --input=" + Q("rec.wav"),
      "--report=" + Q("rec.wav") + " --input=" + Q("rec.wav") + " --scale=99",
      // One of the program's own files.
      "--report=" + Q("listing.lst") + " --no-such-option",
  };
  for (const std::string& arguments : cases) {
    SCOPED_TRACE(arguments);
    const ProgramResult run = Sonotrace(arguments + " /i");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(ReadFile("rec.wav"), before);
    EXPECT_FALSE(std::filesystem::exists(Path("listing.lst")));
    EXPECT_NE(ReadFile("stderr.txt").find("sonotrace: "), std::string::npos);
  }
}

TEST_F(RunEndTest, AnErrorExitCodeIsAValueFrom0To255AndNamedInTheHelp) {
  for (const char* value : {"256", "-1", "x", ""}) {
    SCOPED_TRACE(value);
    Sonotrace(std::string("--error-exit=") + value + " --list-patterns");
    EXPECT_NE(ReadFile("stderr.txt").find("--error-exit"), std::string::npos);
  }
  const ProgramResult help = Sonotrace("--help");
  EXPECT_NE(help.output.find("--error-exit=N"), std::string::npos);
  // A library command that fails ends with the code too.
  const ProgramResult refused =
      Sonotrace("--error-exit=42 --import-pattern=12 --from=" + Q("silence.wav"));
  EXPECT_EQ(refused.exit_code, 42);
  EXPECT_FALSE(std::filesystem::exists(Path("patterns/patt012.wav")));
  // Seconds as a person writes them, not "3.500000 s".
  EXPECT_EQ(Sonotrace("--error-exit=42 --import-pattern=12 --from=" + Q("rec.wav") + " --at=3.5")
                .exit_code,
            42);
  EXPECT_NE(ReadFile("stderr.txt").find("holds less than three seconds from 3.5 s\n"),
            std::string::npos)
      << ReadFile("stderr.txt");
}

TEST_F(RunEndTest, AHostWithoutASoundDeviceIsToldInOneLineWithoutTheAudioLibrarysOwn) {
  // No window, no pulse server for SDL: it tries the ALSA library, which finds no card here
  // (where a card exists, the run just listens to it: nothing to say then).
  const ProgramResult run = Sonotrace("--headless /p9 </dev/null");
  const std::string said = ReadFile("stderr.txt");
  EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
  std::size_t audio_lines = 0;
  for (const std::string& line : Lines(said)) {
    audio_lines += line.find("no audio") != std::string::npos ? 1 : 0;
  }
  EXPECT_LE(audio_lines, 1u) << said;
}

}  // namespace
}  // namespace sonotrace::test_support
