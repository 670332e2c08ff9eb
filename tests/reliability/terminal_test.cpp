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

}  // namespace
}  // namespace sonotrace::reliability
