// The built program as a user runs it, headless on a long recording, stopped by SIGTERM or
// SIGINT in the middle of its comparison: it ends with exit code 0 through the user's way
// out, the log ends with its finish line, every coincidence has its complete check file and
// its --report line. And a file fault through --dos-fault ends through the file-error exit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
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
#include "support/json_records.h"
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
    const std::vector<std::string> records = test_support::ReadJsonRecords(Path("report.json"));
    EXPECT_EQ(coincidences, test_support::RecordsOfType(records, "coincidence").size());
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(
        records.back(),
        R"({"comparisons":1,"ending":"exit","exit_code":0,"lost_samples":0,"message":"","type":"end"})");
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

// Every stop says so once on standard error, in one line, and closes the report with an
// "end" record that says how the run ended. A file error while the coincidence that ends an
// auto-exit run is recorded still ends with the pattern's number: the match was found.
TEST_F(BinaryTest, EveryStopIsOneLineOnStandardErrorAndTheReportsLastRecord) {
  struct Case {
    const char* what;
    std::vector<std::string> before;  // host options before the others
    std::vector<std::string> dos;
    const char* ending;
    const char* said;
    int exit_code;
  };
  const Case cases[] = {
      {"a bad DOS option", {}, {"/i", "/zz"}, "usage", "are not understood", 0},
      {"missing patterns",
       {},
       {"/i", "/p9"},
       "missing-pattern",
       "The ordered Patterns file(s) do not exist",
       0},
      {"the log cannot be written",
       {"--dos-fault=write:1"},
       {"/i", "/c"},
       "file-error",
       "file error: cannot write listing.lst: write fault",
       0},
      {"the likeness file cannot be written (the run ends there)",
       {"--likeness=/dev/full"},
       {"/i", "/c"},
       "file-error",
       "file error: cannot write to the likeness file /dev/full",
       0},
      {"the check file that ends an auto-exit run cannot be created",
       {"--dos-fault=create:2"},
       {"/i", "/c", "/a"},
       "file-error",
       "file error: cannot create checks\\check001\\03151200.wav",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(Path("listing.lst"));
    std::filesystem::remove(Path("report.json"));
    std::filesystem::remove_all(Path("checks"));
    std::vector<std::string> args = Args(c.dos);
    args.insert(args.begin(), c.before.begin(), c.before.end());
    const ProgramOutcome outcome = RunProgramBinary(args, directory_.path());
    ASSERT_TRUE(outcome.status && WIFEXITED(*outcome.status));
    EXPECT_EQ(c.exit_code, WEXITSTATUS(*outcome.status));
    EXPECT_EQ(1, std::count(outcome.err.begin(), outcome.err.end(), '\n')) << outcome.err;
    EXPECT_EQ(0u, outcome.err.rfind("sonotrace: ", 0)) << outcome.err;
    EXPECT_NE(std::string::npos, outcome.err.find(c.said)) << outcome.err;
    const std::vector<std::string> records = test_support::ReadJsonRecords(Path("report.json"));
    ASSERT_FALSE(records.empty());
    const std::string& end = records.back();
    EXPECT_NE(std::string::npos, end.find(std::string("\"ending\":\"") + c.ending + "\"")) << end;
    EXPECT_NE(std::string::npos, end.find("\"exit_code\":" + std::to_string(c.exit_code) + ","))
        << end;
    // The same words as the message (up to a backslash, which JSON writes twice).
    const std::string said(c.said);
    EXPECT_NE(std::string::npos, end.find(said.substr(0, said.find('\\')))) << end;
  }
}

// A real full disk: the program's directory on a tmpfs of 256 KiB, filled by check files in
// the middle of a comparison. Every check file there is complete, none is empty or
// half-written, and the file error is said once; a second run on the full disk adds
// nothing. Needs the right to mount (skipped otherwise).
TEST_F(BinaryTest, AFullDiskLeavesNoPartialFileAndSaysSoOnce) {
  const std::filesystem::path disk = directory_.path() / "disk";
  std::filesystem::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
  }
  scenario_.WriteLibrary(disk);
  std::vector<std::string> args = {"--headless",
                                   "--input=" + Path("recording.wav"),
                                   "--dir=" + disk.string(),
                                   "--clock=2024-03-15T12:00:55",
                                   "/i",
                                   "/c",
                                   "/g"};
  std::vector<std::vector<std::string>> listings;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const ProgramOutcome outcome = RunProgramBinary(args, directory_.path());
    EXPECT_TRUE(outcome.ExitedWithZero());
    EXPECT_EQ(1, std::count(outcome.err.begin(), outcome.err.end(), '\n')) << outcome.err;
    EXPECT_EQ(0u, outcome.err.rfind("sonotrace: file error: cannot ", 0)) << outcome.err;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(disk)) {
      names.push_back(entry.path().lexically_relative(disk).string());
      EXPECT_EQ(std::string::npos, names.back().find(".part")) << names.back();
      if (entry.is_regular_file() && entry.path().extension() == ".wav") {
        EXPECT_EQ(kPatternFileBytes, entry.file_size()) << entry.path();
      }
    }
    std::sort(names.begin(), names.end());
    listings.push_back(names);
  }
  EXPECT_EQ(listings[0], listings[1]) << "the second run added files";
  ::umount(disk.c_str());
}

}  // namespace
}  // namespace sonotrace::reliability
