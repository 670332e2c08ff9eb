// Steps computed ahead change no result: the whole program on the same recording, with and
// without the card telling it the coming samples, gives the same Likeness at every step, the
// same coincidences and the same log and check files; also when the user changes the input
// volume and the source during the comparison (the batch's samples are then wrong and must
// be noticed), and through the end of the input. The built program's --likeness, --report
// and --events files are compared the same way, with and without --no-batch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bios/key_codes.h"
#include "reliability/run_binary.h"
#include "reliability/scenario.h"
#include "reliability/whole_program.h"
#include "support/audio_files.h"
#include "support/test_machine.h"

namespace sonotrace::reliability {
namespace {

using platform::MachineTime;

// Every step's Likeness row and every coincidence, in order.
class TraceObserver : public ProgramObserver {
 public:
  void ComparisonStep(std::span<const uint8_t> likeness) override {
    trace.emplace_back(likeness.begin(), likeness.end());
  }
  void Coincidence(uint8_t slot, uint8_t pattern, uint8_t likeness) override {
    trace.push_back({0xFF, slot, pattern, likeness});
  }
  std::vector<std::vector<uint8_t>> trace;
};

struct Outcome {
  std::vector<std::vector<uint8_t>> trace;
  std::map<std::string, std::vector<uint8_t>> files;
  int exit_code = -1;
};

// `keys`: (machine time, character) pressed during the comparison.
Outcome RunScenario(bool lookahead, const std::vector<std::pair<MachineTime, char>>& keys) {
  const Scenario scenario;
  test_support::TempDirectory directory;
  scenario.WriteLibrary(directory.path());
  TraceObserver observer;
  WholeProgramRun run;
  run.directory = directory.path();
  run.command_tail = " /i /c /g";
  run.input = scenario.recording;
  // Longer than a batch: the recording three times over.
  run.input.insert(run.input.end(), scenario.recording.begin(), scenario.recording.end());
  run.input.insert(run.input.end(), scenario.recording.begin(), scenario.recording.end());
  run.observer = &observer;
  run.capture_lookahead = lookahead;
  run.before_start = [keys](platform::AssembledPc& pc) {
    platform::Machine& machine = pc.machine();
    for (const auto& [time, character] : keys) {
      const uint16_t key = *platform::BiosKeyForCharacter(character);
      machine.events().Schedule(time, [&machine, key] { machine.KeyPressed(key); });
    }
  };
  Outcome outcome;
  outcome.exit_code = RunWholeProgram(run).exit_code;
  outcome.trace = std::move(observer.trace);
  outcome.files = SnapshotFiles(directory.path());
  return outcome;
}

TEST(BatchIdentityTest, StepsComputedAheadGiveTheSameRun) {
  constexpr MachineTime kSecond = platform::kNanosPerSecond;
  // Quieter step by step down to near silence (where rounding changes the slope bits), louder
  // again, another source and back, all during the comparison.
  std::vector<std::pair<MachineTime, char>> changes;
  for (int i = 0; i < 20; ++i) changes.emplace_back(9 * kSecond + i * kSecond / 10, '<');
  for (int i = 0; i < 20; ++i) changes.emplace_back(15 * kSecond + i * kSecond / 7, '>');
  for (int i = 0; i < 3; ++i) changes.emplace_back(20 * kSecond + i * kSecond / 3, 'S');
  const std::vector<std::vector<std::pair<MachineTime, char>>> key_sets = {{}, changes};
  std::vector<std::vector<std::vector<uint8_t>>> traces;
  for (std::size_t k = 0; k < key_sets.size(); ++k) {
    SCOPED_TRACE("key set " + std::to_string(k));
    const Outcome plain = RunScenario(false, key_sets[k]);
    traces.push_back(plain.trace);
    const Outcome batched = RunScenario(true, key_sets[k]);
    EXPECT_EQ(plain.exit_code, 0);
    EXPECT_EQ(batched.exit_code, plain.exit_code);
    // About 35 s of input: 24 steps a second.
    EXPECT_GT(plain.trace.size(), 800u);
    ASSERT_EQ(batched.trace.size(), plain.trace.size());
    for (std::size_t i = 0; i < plain.trace.size(); ++i) {
      ASSERT_EQ(batched.trace[i], plain.trace[i]) << "record " << i;
    }
    EXPECT_EQ(batched.files, plain.files);
  }
  // The keys were taken: the volume changes gave other Likeness values.
  EXPECT_NE(traces[0], traces[1]);
}

TEST(BatchIdentityTest, ReportsOfTheProgramAreTheSameWithAndWithoutNoBatch) {
  const Scenario scenario;
  test_support::ScratchDirectory scratch;
  scenario.WriteLibrary(scratch.path());
  std::vector<int16_t> recording;
  for (int i = 0; i < 3; ++i) {
    recording.insert(recording.end(), scenario.recording.begin(), scenario.recording.end());
  }
  test_support::WriteWav16(scratch.File("recording.wav"), 6144, 1, recording);
  auto run = [&](const std::string& name, bool batch) {
    std::vector<std::string> args = {"--headless",
                                     "--input=" + scratch.File("recording.wav"),
                                     "--dir=" + scratch.File(""),
                                     "--clock=2026-01-01T00:00:00",
                                     "--likeness=" + scratch.File(name + ".csv"),
                                     "--report=" + scratch.File(name + ".jsonl"),
                                     "--events=" + scratch.File(name + ".events"),
                                     "/i",
                                     "/g"};
    if (!batch) args.insert(args.begin(), "--no-batch");
    const ProgramOutcome outcome = RunProgramBinary(args, scratch.path());
    EXPECT_TRUE(outcome.ExitedWithZero()) << outcome.err;
  };
  run("plain", false);
  run("batched", true);
  for (const char* suffix : {".csv", ".jsonl", ".events"}) {
    const std::vector<uint8_t> plain = ReadBytes(scratch.path() / ("plain" + std::string(suffix)));
    EXPECT_FALSE(plain.empty()) << suffix;
    EXPECT_EQ(ReadBytes(scratch.path() / ("batched" + std::string(suffix))), plain) << suffix;
  }
}

}  // namespace
}  // namespace sonotrace::reliability
