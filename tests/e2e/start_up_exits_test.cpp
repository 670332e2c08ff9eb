// The detection stops of start-up, as a headless run prints its final text screen: the
// report up to the line that stopped it, exit code 0, and nothing written to the disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace sonotrace::test_support {
namespace {

class StartUpExitsTest : public EndToEndTest {};

TEST_F(StartUpExitsTest, EachDetectionStopShowsTheReportAndItsMessage) {
  const std::vector<std::string> title = {
      "",
      "                     Sonotrace  v5.5",
      "       Recognises stored sounds in a live or recorded audio signal.",
      "                 Sound Blaster 16 compatibility is requested !",
      "",
      "",
  };
  const std::vector<std::string> card_found = {
      " Detect:         Mouse = Present", "           MMX support = Present",
      "      Sound Blaster 16 = Present", "           DSP version = 4.13",
      "          Base Address = 220h",
  };
  struct Case {
    const char* name;
    const char* options;
    std::vector<std::string> report;  // the rows after the title
  };
  const Case cases[] = {
      {"no card at any base port",
       "--dsp-reset=never",
       {" Detect:         Mouse = Present", "           MMX support = Present",
        "*** Failed to reset DSP: Sound Blaster 16 not detected !"}},
      {"no mouse, a processor without MMX, no card",
       "--no-mouse --cpu=486 --dsp-reset=never",
       {" Detect:         Mouse = Not Present", "           MMX support = Not Present",
        "*** Failed to reset DSP: Sound Blaster 16 not detected !"}},
      {"an old DSP",
       "--dsp-version=3.02",
       {" Detect:         Mouse = Present", "           MMX support = Present",
        "*** Sorry, you have early Sound Blaster card (DSP version 3. 2)",
        "*** Sound Blaster 16 compatible card must have DSP version 4.XX !"}},
      {"no interrupt line configured",
       "--sb-irq=none",
       {card_found[0], card_found[1], card_found[2], card_found[3], card_found[4],
        "                   IRQ = Not Detect - Sound Card was not configured before !"}},
  };
  Sox("-n -r 6144 -c 1 -b 16 " + ShellQuote(Path("quiet.wav").string()) + " trim 0 1");
  const std::string input = "--headless --input=" + ShellQuote(Path("quiet.wav").string()) + " ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult run = Sonotrace(input + c.options + " /i /a /p1");
    EXPECT_EQ(run.exit_code, 0);
    std::vector<std::string> expected = title;
    expected.insert(expected.end(), c.report.begin(), c.report.end());
    EXPECT_EQ(Lines(run.output), expected) << run.output;
    // Start-up stopped before it scans the pattern library: not even "patterns" exists.
    EXPECT_FALSE(std::filesystem::exists(Path("patterns")));
  }
}

}  // namespace
}  // namespace sonotrace::test_support
