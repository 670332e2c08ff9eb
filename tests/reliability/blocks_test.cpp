// No block of the input is lost or counted twice: a comparison steps once per 256-sample
// block of the recording, and every coincidence the program reports is one line in the log.
// The card finds the end of the recording at the first sample after it, in the next block
// (padded with silence). In virtual time that block is always compared before the quit is
// taken: floor(samples / 256) + 1 steps. In file time machine time also runs while a step
// computes, and the end may be found before the loop looks for the quit: one step fewer.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "reliability/run_binary.h"
#include "reliability/scenario.h"
#include "reliability/whole_program.h"
#include "support/audio_files.h"
#include "support/test_machine.h"

namespace sonotrace::reliability {
namespace {

constexpr std::size_t kBlockSamples = 256;

class CountingObserver : public ProgramObserver {
 public:
  void ComparisonStep(std::span<const uint8_t>) override { ++steps; }
  void Coincidence(uint8_t, uint8_t, uint8_t) override { ++coincidences; }
  std::size_t steps = 0;
  std::size_t coincidences = 0;
};

std::size_t CoincidenceLines(const std::vector<std::string>& log) {
  std::size_t count = 0;
  for (const std::string& line : log) count += line.rfind("          ", 0) == 0 ? 1 : 0;
  return count;
}

TEST(BlocksTest, OneStepPerBlockAndOneLogLinePerCoincidence) {
  const Scenario scenario;
  ASSERT_EQ(0u, scenario.recording.size() % kBlockSamples);
  test_support::TempDirectory directory;
  scenario.WriteLibrary(directory.path());
  CountingObserver observer;
  WholeProgramRun run;
  run.directory = directory.path();
  run.command_tail = " /i /c /g";
  run.input = scenario.recording;
  run.observer = &observer;
  const WholeProgramResult result = RunWholeProgram(run);
  EXPECT_EQ(0, result.exit_code);
  // One step per block of the recording: the end of the input is told at the end of the block
  // that holds its last sample, so no silent block follows, however fast the steps run.
  EXPECT_EQ(scenario.recording.size() / kBlockSamples, observer.steps);
  EXPECT_EQ(3u, observer.coincidences);
  EXPECT_EQ(observer.coincidences,
            CoincidenceLines(LogLines(ReadBytes(directory.path() / "listing.lst"))));
}

TEST(BlocksTest, TheLikenessFileHasOneRowPerBlockOfTheRecording) {
  const Scenario scenario;
  test_support::ScratchDirectory scratch;
  scenario.WriteLibrary(scratch.path());
  test_support::WriteWav16(scratch.File("recording.wav"), 6144, 1, scenario.recording);
  const ProgramOutcome outcome = RunProgramBinary(
      {"--headless", "--input=" + scratch.File("recording.wav"), "--dir=" + scratch.File(""),
       "--likeness=" + scratch.File("likeness.csv"), "/i", "/g"},
      scratch.path());
  ASSERT_TRUE(outcome.ExitedWithZero());
  const std::vector<uint8_t> csv = ReadBytes(scratch.path() / "likeness.csv");
  std::istringstream rows(std::string(csv.begin(), csv.end()));
  const std::size_t blocks = scenario.recording.size() / kBlockSamples;
  std::string row;
  std::getline(rows, row);
  EXPECT_EQ("step,position_samples,slot0,slot1,slot2", row);
  std::size_t steps = 0;
  while (std::getline(rows, row)) {
    ++steps;
    // "step,position,..." with the position at the end of the step's block (the silence
    // after the end counts no samples of the recording).
    const std::size_t comma = row.find(',');
    EXPECT_EQ(std::to_string(steps), row.substr(0, comma));
    EXPECT_EQ(std::to_string(std::min(steps, blocks) * kBlockSamples - 1),
              row.substr(comma + 1, row.find(',', comma + 1) - comma - 1))
        << "row " << steps;
  }
  // Exactly one row per block, whatever the host's speed: the end of the input is told at the
  // end of the block that holds its last sample.
  EXPECT_EQ(steps, blocks);
}

}  // namespace
}  // namespace sonotrace::reliability
