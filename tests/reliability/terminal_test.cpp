// A headless run started in a terminal, as a user at a terminal runs it (in a pseudo-terminal
// that tests/reliability/terminal_run.py drives): when the program waits for a key it says so
// on standard error and takes the key typed there, or ends on SIGTERM; either way the
// terminal's mode is as it was before. (Before, such a run hung for ever, silent.)
#include <gtest/gtest.h>

#include <string>

#include "reliability/scenario.h"
#include "support/run_command.h"
#include "support/test_machine.h"

namespace sonotrace::reliability {
namespace {

TEST(TerminalTest, AHeadlessRunInATerminalSaysItWaitsAndTakesTheKeyTypedThere) {
  const Scenario scenario;
  test_support::TempDirectory directory;
  scenario.WriteLibrary(directory.path());
  const std::string dir = directory.path().string();
  for (const char* mode : {"key", "term"}) {
    SCOPED_TRACE(mode);
    // Pattern 9 does not exist: the missing-patterns stop waits for a key.
    const std::string command =
        "python3 " +
        test_support::ShellQuote(SONOTRACE_SOURCE_DIR "/tests/reliability/terminal_run.py") + " " +
        mode + " " + test_support::ShellQuote(SONOTRACE_BINARY) + " " +
        test_support::ShellQuote("--dir=" + dir) + " --headless /i /p9";
    std::string output;
    ASSERT_EQ(test_support::RunCommand(command, output), 0) << output;
    EXPECT_EQ(output.rfind("answered\nended 0\nmode restored\n", 0), 0u) << output;
    EXPECT_NE(output.find("sonotrace: the program waits for a key: press one here"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("The ordered Patterns file(s) do not exist."), std::string::npos);
  }
}

// What the run waits for is said before it waits: the stop's own text comes first, and
// the voice test, which waits for a key too, says so when it starts.
TEST(TerminalTest, AHeadlessRunInATerminalSaysWhatItWaitsForBeforeItWaits) {
  const Scenario scenario;
  test_support::TempDirectory directory;
  scenario.WriteLibrary(directory.path());
  const std::string dir = directory.path().string();
  struct Case {
    const char* what;
    const char* dos;
    const char* before;  // said before the wait's own line
  };
  for (const Case& c :
       {Case{"a missing pattern", "/i /p9",
             "sonotrace: The ordered Patterns file(s) do not exist."},
        Case{"the voice test", "", "sonotrace: the voice test plays its sample again and again"}}) {
    SCOPED_TRACE(c.what);
    const std::string command =
        "python3 " +
        test_support::ShellQuote(SONOTRACE_SOURCE_DIR "/tests/reliability/terminal_run.py") +
        " term " + test_support::ShellQuote(SONOTRACE_BINARY) + " " +
        test_support::ShellQuote("--dir=" + dir) + " --headless " + c.dos;
    std::string output;
    ASSERT_EQ(test_support::RunCommand(command, output), 0) << output;
    EXPECT_EQ(output.rfind("answered\nended 0\nmode restored\n", 0), 0u) << output;
    const std::size_t reason = output.find(c.before);
    const std::size_t wait = output.find("waits for a key");
    ASSERT_NE(reason, std::string::npos) << output;
    ASSERT_NE(wait, std::string::npos) << output;
    EXPECT_LT(reason, wait) << output;
    // Said once: the run's end does not say it again.
    EXPECT_EQ(output.find(c.before, reason + 1), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace sonotrace::reliability
