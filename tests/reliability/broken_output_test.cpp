// Outputs whose reader goes away and signals before the run has started, on the built
// program: a broken pipe is the failure of that output (said once, the end record and the
// log's Finish line written, an auto-exit's code kept), never the end of the process; a
// signal while the input FIFO waits for its writer is the run's quit request.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

std::string ReadText(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

// Runs the program with standard output into a pipe whose reader is gone before anything is
// written, standard error into `err`; the wait status.
int RunIntoClosedPipe(const std::vector<std::string>& args, const std::filesystem::path& err) {
  std::vector<std::string> strings = {SONOTRACE_BINARY};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : strings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  ::close(ends[0]);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in_fd = open("/dev/null", O_RDONLY);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in_fd, STDIN_FILENO);
    dup2(ends[1], STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ::close(ends[1]);
  return FinishProgram(pid).value_or(-1);
}

class BrokenOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scenario_.WriteLibrary(directory_.path());
    test_support::WriteWav16(Path("recording.wav"), kRateHz, 1, scenario_.recording);
  }
  std::string Path(const std::string& name) const { return (directory_.path() / name).string(); }
  std::vector<std::string> Args(const std::string& input, const std::vector<std::string>& more) {
    std::vector<std::string> args = {"--headless", "--input=" + input,
                                     "--dir=" + directory_.path().string(),
                                     "--report=" + Path("report.json")};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  std::string EndRecord() const {
    const std::vector<std::string> records = test_support::ReadJsonRecords(Path("report.json"));
    return records.empty() ? "" : records.back();
  }
  bool LogFinished() const {
    return ReadText(Path("listing.lst")).find("\r\nFinish at ") != std::string::npos;
  }

  const Scenario scenario_;
  test_support::TempDirectory directory_;
};

TEST_F(BrokenOutputTest, AnAutoExitKeepsItsCodeWhenStandardOutputIsClosed) {
  const int status = RunIntoClosedPipe(Args(Path("recording.wav"), {"/i", "/a"}), Path("err.txt"));
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(1, WEXITSTATUS(status));
  EXPECT_NE(std::string::npos, EndRecord().find("\"ending\":\"auto-exit\"")) << EndRecord();
  EXPECT_NE(std::string::npos, ReadText(Path("err.txt")).find("standard output"))
      << ReadText(Path("err.txt"));
}

// A library command's listing into a closed pipe: said once on stderr, never a SIGPIPE exit.
TEST_F(BrokenOutputTest, AListingIntoAClosedPipeIsSaidNotAnExitBySignal) {
  const int status = RunIntoClosedPipe({"--dir=" + directory_.path().string(), "--list-patterns"},
                                       Path("err.txt"));
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ("sonotrace: cannot write to standard output\n", ReadText(Path("err.txt")));
}

// The likeness rows go to a FIFO whose reader takes a few and leaves: the run ends there as a
// file error, with its end record and the log's Finish line.
TEST_F(BrokenOutputTest, AReaderThatLeavesIsAFileErrorOfThatOutput) {
  const std::string fifo = Path("rows.fifo");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  // Rows for well over a pipe's 64 KiB (a row is about 20 bytes, 24 a second), so the run
  // still has rows to write when the reader has gone, however fast it is.
  std::vector<int16_t> long_recording;
  while (long_recording.size() < static_cast<std::size_t>(240 * kRateHz)) {
    long_recording.insert(long_recording.end(), scenario_.recording.begin(),
                          scenario_.recording.end());
  }
  test_support::WriteWav16(Path("long.wav"), kRateHz, 1, long_recording);
  const pid_t pid = StartProgram(Args(Path("long.wav"), {"--likeness=" + fifo, "/i", "/c"}),
                                 Path("out.txt"), Path("err.txt"));
  ASSERT_GT(pid, 0);
  // Opened without blocking, so that a program that never writes cannot hang the test.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  char some[100];
  ssize_t got = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (got <= 0 && std::chrono::steady_clock::now() < deadline) {
    got = ::read(reader, some, sizeof(some));
    if (got <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::close(reader);
  EXPECT_GT(got, 0) << ReadText(Path("err.txt"));
  const std::optional<int> status = FinishProgram(pid);
  ASSERT_TRUE(status && WIFEXITED(*status))
      << "ended by signal " << (status && WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
  EXPECT_EQ(0, WEXITSTATUS(*status));
  EXPECT_NE(std::string::npos, EndRecord().find("\"ending\":\"file-error\"")) << EndRecord();
  EXPECT_NE(std::string::npos, ReadText(Path("err.txt")).find("cannot write to the likeness file"))
      << ReadText(Path("err.txt"));
  EXPECT_TRUE(LogFinished());
}

// SIGTERM while the program waits for its input FIFO's writer: the run, once its input comes,
// leaves as a quit request does, never killed by the signal's default action.
TEST_F(BrokenOutputTest, ASignalBeforeTheInputOpensIsTheRunsQuitRequest) {
  const std::string fifo = Path("input.fifo");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  const pid_t pid = StartProgram(Args(fifo, {"/i", "/c"}), Path("out.txt"), Path("err.txt"));
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(0, ::kill(pid, SIGTERM));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::vector<uint8_t> wav = ReadBytes(Path("recording.wav"));
  const int writer = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ::signal(SIGPIPE, SIG_IGN);  // the program stops reading early
  for (std::size_t done = 0; done < wav.size();) {
    const ssize_t put = ::write(writer, wav.data() + done, wav.size() - done);
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  ::close(writer);
  ::signal(SIGPIPE, SIG_DFL);
  const std::optional<int> status = FinishProgram(pid);
  ASSERT_TRUE(status && WIFEXITED(*status))
      << "ended by signal " << (status && WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
  EXPECT_EQ(0, WEXITSTATUS(*status));
  EXPECT_NE(std::string::npos, EndRecord().find("\"ending\":\"exit\"")) << EndRecord();
  EXPECT_TRUE(LogFinished());
}

}  // namespace
}  // namespace sonotrace::reliability
