// The built program as a user runs it, headless on a long recording, stopped by SIGTERM or
// SIGINT in the middle of its comparison: it ends with exit code 0 through the user's way
// out, the log ends with its finish line, every coincidence has its complete check file and
// its --report line. And a file fault through --dos-fault ends through the file-error exit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "reliability/run_binary.h"
#include "reliability/scenario.h"
#include "support/audio_files.h"
#include "support/test_machine.h"

namespace sonotrace::reliability {
namespace {

constexpr int kRateHz = 6144;
constexpr std::size_t kPatternFileBytes = 37'164;
std::size_t CoincidenceLines(const std::vector<std::string>& lines) {
  std::size_t count = 0;
  for (const std::string& line : lines) count += line.rfind("          ", 0) == 0 ? 1 : 0;
  return count;
}

std::string ReadText(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

class BinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scenario_.WriteLibrary(directory_.path());
    // Ten minutes of the scenario's recording over and over: a coincidence every few
    // seconds, far more than the run lives.
    std::vector<int16_t> long_recording;
    while (long_recording.size() < 600u * kRateHz) {
      long_recording.insert(long_recording.end(), scenario_.recording.begin(),
                            scenario_.recording.end());
    }
    test_support::WriteWav16(Path("recording.wav"), kRateHz, 1, long_recording);
  }
  std::string Path(const std::string& name) const { return (directory_.path() / name).string(); }
  std::vector<std::string> Args(const std::vector<std::string>& dos) const {
    std::vector<std::string> args = {
        "--headless", "--input=" + Path("recording.wav"), "--dir=" + directory_.path().string(),
        "--clock=2024-03-15T12:00:55", "--report=" + Path("report.json")};
    args.insert(args.end(), dos.begin(), dos.end());
    return args;
  }

  const Scenario scenario_;
  test_support::TempDirectory directory_;
};

TEST_F(BinaryTest, ASignalInTheMiddleOfAComparisonEndsItAsEscDoes) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    std::filesystem::remove(Path("listing.lst"));
    std::filesystem::remove_all(Path("checks"));
    const pid_t pid =
        StartProgram(Args({"/i", "/c", "/g"}), Path("stdout.txt"), Path("stderr.txt"));
    ASSERT_GT(pid, 0);
    // Signalled once the comparison has found a few coincidences.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (CoincidenceLines(LogLines(ReadBytes(Path("listing.lst")))) < 3 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, signal_number);
    const std::optional<int> status = FinishProgram(pid);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(0, WEXITSTATUS(*status));
    EXPECT_NE(std::string::npos,
              ReadText(Path("stdout.txt")).find("Exit by User with ERRORLEVEL=0"));

    const std::vector<std::string> log = LogLines(ReadBytes(Path("listing.lst")));
    EXPECT_EQ(0u, log.back().rfind("Finish at ", 0)) << log.back();
    const std::size_t coincidences = CoincidenceLines(log);
    EXPECT_GE(coincidences, 3u);
    // The whole recording holds over 150: the signal ended the comparison, not the input.
    EXPECT_LT(coincidences, 100u);
    std::size_t check_files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Path("checks"))) {
      if (!entry.is_regular_file()) continue;
      ++check_files;
      EXPECT_EQ(kPatternFileBytes, entry.file_size()) << entry.path();
    }
    EXPECT_EQ(coincidences, check_files);
    const std::string report = ReadText(Path("report.json"));
    EXPECT_EQ(coincidences,
              static_cast<std::size_t>(std::count(report.begin(), report.end(), '\n')));
  }
}

TEST_F(BinaryTest, AFileFaultEndsThroughTheFileErrorExit) {
  // The second write is the log header's start time; the tenth, cut short, is the WAV header
  // of the first check file.
  for (const char* fault : {"--dos-fault=write:2", "--dos-fault=short-write:10"}) {
    SCOPED_TRACE(fault);
    std::filesystem::remove(Path("listing.lst"));
    std::vector<std::string> args = Args({"/i", "/c", "/g"});
    args.insert(args.begin(), fault);
    const ProgramOutcome outcome = RunProgramBinary(args, directory_.path());
    EXPECT_TRUE(outcome.ExitedWithZero());
    EXPECT_NE(std::string::npos,
              outcome.out.find("*** File I/O Error - Disk full or Write-Protected ! ***"));
  }
}

// One writer per program directory: while a comparison runs, a second run and a library
// command on its directory are refused at once, in one line naming the process; the log
// holds the one run only.
TEST_F(BinaryTest, ASecondRunOnTheSameDirectoryIsRefusedAtOnce) {
  const pid_t pid = StartProgram(Args({"/i", "/c", "/g"}), Path("stdout.txt"), Path("stderr.txt"));
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (CoincidenceLines(LogLines(ReadBytes(Path("listing.lst")))) < 1 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const std::string holder = "(process " + std::to_string(pid) + " (sonotrace))";
  std::vector<std::string> second = Args({"/i", "/c", "/g"});
  second[4] = "--report=" + Path("second.json");
  const std::vector<std::vector<std::string>> others = {
      second,
      {"--import-pattern=9", "--from=" + Path("recording.wav"),
       "--dir=" + directory_.path().string()},
      {"--list-patterns", "--dir=" + directory_.path().string()},
  };
  const test_support::TempDirectory scratch;  // the refused runs' output, apart from the first's
  for (const std::vector<std::string>& args : others) {
    SCOPED_TRACE(args[0]);
    const ProgramOutcome refused = RunProgramBinary(args, scratch.path());
    EXPECT_TRUE(refused.ExitedWithZero());
    EXPECT_EQ(1, std::count(refused.err.begin(), refused.err.end(), '\n')) << refused.err;
    EXPECT_NE(std::string::npos, refused.err.find("is in use by another run " + holder))
        << refused.err;
  }
  kill(pid, SIGTERM);
  const std::optional<int> status = FinishProgram(pid);
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(std::filesystem::exists(Path("second.json")));
  EXPECT_FALSE(std::filesystem::exists(Path("patterns/patt009.wav")));
  const std::vector<std::string> log = LogLines(ReadBytes(Path("listing.lst")));
  EXPECT_EQ(1, std::count_if(log.begin(), log.end(), [](const std::string& line) {
              return line.rfind("Start at", 0) == 0;
            }));
  EXPECT_EQ(0u, log.back().rfind("Finish at ", 0)) << log.back();
}

}  // namespace
}  // namespace sonotrace::reliability
