// What a run killed between the link and the rename of a replacement leaves (a hidden
// ".sonotrace-PID-N.part" beside the log, a pattern or in a check directory) is gone after the
// next start, and never blocks a replacing import, which removes the pattern's check
// directory as ERASE does. The file of a process that still runs is left alone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reliability/run_binary.h"
#include "reliability/scenario.h"
#include "support/audio_files.h"
#include "support/test_machine.h"

namespace sonotrace::reliability {
namespace {

namespace fs = std::filesystem;

pid_t GonePid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return pid;
}

TEST(InterruptedWrites, LeftoversGoAtTheNextStartAndNeverBlockAReplacingImport) {
  const Scenario scenario;
  test_support::TempDirectory directory;
  const fs::path dir = directory.path();
  scenario.WriteLibrary(dir);
  test_support::WriteWav16((dir / "new.wav").string(), 6144, 1, scenario.pattern3);
  fs::create_directories(dir / "checks" / "check001");
  WriteBytes(dir / "checks" / "check001" / "03151200.wav", PatternFileBytes(scenario.pattern1, ""));
  const std::string gone = std::to_string(GonePid());
  const fs::path left[] = {dir / (".sonotrace-" + gone + "-3.part"),
                           dir / "patterns" / (".sonotrace-" + gone + "-1.part"),
                           dir / "checks" / "check001" / (".sonotrace-" + gone + "-2.part")};
  for (const fs::path& path : left) WriteBytes(path, std::vector<uint8_t>(100, 1));
  const fs::path running = dir / (".sonotrace-" + std::to_string(getppid()) + "-1.part");
  WriteBytes(running, {1});

  const ProgramOutcome replaced =
      RunProgramBinary({"--dir=" + dir.string(), "--import-pattern=1", "--replace",
                        "--from=" + (dir / "new.wav").string()},
                       dir);
  ASSERT_TRUE(replaced.ExitedWithZero()) << replaced.err;
  EXPECT_EQ("", replaced.err);
  EXPECT_NE(std::string::npos, replaced.out.find("stored")) << replaced.out;
  EXPECT_FALSE(fs::exists(dir / "checks" / "check001"));
  for (const fs::path& path : left) EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(running));
}

}  // namespace
}  // namespace sonotrace::reliability
