// Messages on standard error show outside text (file names, a refused remark) with its
// control bytes escaped: no escape sequence of a crafted name reaches the terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "reliability/run_binary.h"
#include "support/test_machine.h"

namespace sonotrace::reliability {
namespace {

TEST(Messages, ShowControlBytesOfOutsideTextEscaped) {
  test_support::TempDirectory directory;
  const std::string dir = directory.path().string();
  std::ofstream(directory.path() / "a.wav") << "x";
  const std::vector<std::vector<std::string>> runs = {
      {"--headless", "--input=" + dir + "/\x1b[2J\x1b]0;x\x07.wav", "--dir=" + dir},
      {"--dir=" + dir, "--import-pattern=1", "--from=" + dir + "/a.wav",
       "--remark=door\x1b[31mbell"},
      {"--headless", "--dir=" + dir +
                         "/\x1b\x9b"
                         "2Jgone"},
  };
  for (const std::vector<std::string>& args : runs) {
    const ProgramOutcome outcome = RunProgramBinary(args, directory.path());
    ASSERT_TRUE(outcome.ExitedWithZero()) << args.back();
    EXPECT_EQ(std::string::npos, outcome.err.find('\x1b')) << outcome.err;
    EXPECT_EQ(std::string::npos, outcome.err.find('\x07')) << outcome.err;
    EXPECT_EQ(std::string::npos, outcome.err.find('\x9b')) << outcome.err;
    EXPECT_NE(std::string::npos, outcome.err.find("\\x1B")) << outcome.err;
    EXPECT_EQ(1, std::count(outcome.err.begin(), outcome.err.end(), '\n')) << outcome.err;
  }
}

}  // namespace
}  // namespace sonotrace::reliability
