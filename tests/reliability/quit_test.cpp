// Quit requests (a closed window, SIGINT or SIGTERM through the host runner, the end of the
// input) at any moment: during start-up, the voice test, a comparison and a check-file write.
// The program takes a quit only between its steps, where it peeks keys: it always ends with
// exit code 0, a comparison that ran ends with its finish line in the log, and no file is left
// half written (every check file is complete and the log's records are the clean run's).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "reliability/scenario.h"
#include "reliability/whole_program.h"
#include "support/test_machine.h"

namespace sonotrace::reliability {
namespace {

using platform::kNanosPerSecond;
using platform::MachineTime;
using Files = std::map<std::string, std::vector<uint8_t>>;

constexpr MachineTime kMillisecond = kNanosPerSecond / 1000;
constexpr char kCommandTail[] = " /i /c /g";
constexpr std::size_t kPatternFileBytes = 37'164;

struct QuitRun {
  WholeProgramResult result;
  Files files;
};

class QuitTest : public ::testing::Test {
 protected:
  QuitRun Run(WholeProgramRun run) const {
    test_support::TempDirectory directory;
    scenario_.WriteLibrary(directory.path());
    run.directory = directory.path();
    run.input = run.input.empty() ? scenario_.recording : run.input;
    run.clock = {2024, 3, 15, 12, 0, 55};
    QuitRun done;
    done.result = RunWholeProgram(run);
    done.files = SnapshotFiles(directory.path());
    return done;
  }
  static WholeProgramRun QuitAt(MachineTime time, std::string tail = kCommandTail) {
    WholeProgramRun run;
    run.command_tail = std::move(tail);
    run.before_start = [time](platform::AssembledPc& pc) {
      platform::Machine& machine = pc.machine();
      machine.events().Schedule(time, [&machine] { machine.RequestQuit(); });
    };
    return run;
  }

  // A comparison that was ended early: the log holds the clean run's header and its first
  // coincidence lines, then a finish line; each of those coincidences has its complete check
  // file, identical to the clean run's. Returns the number of coincidences.
  std::size_t ExpectEndedComparison(const QuitRun& run, const QuitRun& clean) const {
    EXPECT_EQ(0, run.result.exit_code);
    EXPECT_TRUE(run.result.ShowsUserExit());
    EXPECT_EQ(0u, run.result.open_handles_at_end);
    if (!run.files.contains("listing.lst")) {
      ADD_FAILURE() << "no log";
      return 0;
    }
    const std::vector<std::string> lines = LogLines(run.files.at("listing.lst"));
    const std::vector<std::string> clean_lines = LogLines(clean.files.at("listing.lst"));
    EXPECT_EQ(0u, lines.back().rfind("Finish at ", 0)) << lines.back();
    EXPECT_LT(lines.size(), clean_lines.size() + 1);
    for (std::size_t i = 0; i + 1 < lines.size() && i + 1 < clean_lines.size(); ++i) {
      EXPECT_EQ(clean_lines[i], lines[i]) << "line " << i;
    }
    std::size_t check_files = 0;
    for (const auto& [name, bytes] : run.files) {
      if (name.rfind("checks/", 0) != 0) continue;
      ++check_files;
      EXPECT_EQ(kPatternFileBytes, bytes.size()) << name;
      const auto found = clean.files.find(name);
      if (found == clean.files.end()) {
        ADD_FAILURE() << "a check file the clean run does not write: " << name;
        continue;
      }
      EXPECT_EQ(found->second, bytes) << name;
    }
    const std::size_t header_lines = 8;  // three empty lines, the start, the list and 3 remarks
    const std::size_t coincidences = lines.size() - header_lines - 1;
    EXPECT_EQ(coincidences, check_files);
    return coincidences;
  }

  const Scenario scenario_;
};

TEST_F(QuitTest, AtAnyMachineTimeTheComparisonEndsWithItsFinishLine) {
  WholeProgramRun clean_run;
  clean_run.command_tail = kCommandTail;
  const QuitRun clean = Run(clean_run);
  ASSERT_EQ(3u, ExpectEndedComparison(clean, clean));

  struct Case {
    MachineTime at;
    std::size_t coincidences;  // counted before the quit was taken
  };
  // Before the program starts, during start-up, before and after each coincidence (they are
  // found 3.5, 7 and 10.5 s into the recording), and after the input has ended.
  const Case cases[] = {{0, 0},
                        {1 * kMillisecond, 0},
                        {500 * kMillisecond, 0},
                        {3'400 * kMillisecond, 0},
                        {3'600 * kMillisecond, 1},
                        {6'900 * kMillisecond, 1},
                        {7'100 * kMillisecond, 2},
                        {10'600 * kMillisecond, 3},
                        {60 * kNanosPerSecond, 3}};
  std::vector<QuitRun> runs(std::size(cases));
  ParallelFor(runs.size(), [&](std::size_t i) { runs[i] = Run(QuitAt(cases[i].at)); });
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(cases[i].at);
    EXPECT_EQ(cases[i].coincidences, ExpectEndedComparison(runs[i], clean));
  }
}

TEST_F(QuitTest, AtEveryFileOperationOfTheComparisonNoFileIsLeftHalfWritten) {
  WholeProgramRun clean_run;
  clean_run.command_tail = kCommandTail;
  const QuitRun clean = Run(clean_run);
  // The quit comes in the middle of the program's file work: at every call of the comparison
  // (the log's records, the check files, the patterns read for it), and at some of the
  // catalogue's look-ups at start-up.
  std::vector<std::size_t> at_calls;
  for (std::size_t i = 0; i < clean.result.dos_calls.size(); ++i) {
    if (clean.result.dos_calls[i].graphics || i % 50 == 0) at_calls.push_back(i);
  }
  std::vector<QuitRun> runs(at_calls.size());
  ParallelFor(runs.size(), [&](std::size_t i) {
    WholeProgramRun run;
    run.command_tail = kCommandTail;
    auto calls = std::make_shared<std::size_t>(0);
    run.after_dos_call = [calls, at = at_calls[i]](platform::AssembledPc& pc, const DosCall&) {
      if ((*calls)++ == at) pc.machine().RequestQuit();
    };
    runs[i] = Run(run);
  });
  std::size_t in_check_files = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const DosCall& call = clean.result.dos_calls[at_calls[i]];
    SCOPED_TRACE(std::string(OperationName(call.operation)) + " " + call.path);
    ExpectEndedComparison(runs[i], clean);
    if (call.path.rfind("checks\\", 0) == 0 && call.operation == platform::DosOperation::kWrite) {
      ++in_check_files;
    }
  }
  // Each of the three check files is written in four pieces.
  EXPECT_EQ(12u, in_check_files);
}

TEST_F(QuitTest, TheEndOfTheInputEndsTheComparisonAsEscDoes) {
  const std::vector<int16_t> lengths_samples[] = {
      std::vector<int16_t>(1),                           // ends before the first block
      std::vector<int16_t>(256 * 10 + 17),               // within the eleventh block
      std::vector<int16_t>(scenario_.recording.begin(),  // just after the first coincidence
                           scenario_.recording.begin() + 6144 * 3 + 6144 / 2 + 3000)};
  WholeProgramRun clean_run;
  clean_run.command_tail = kCommandTail;
  const QuitRun clean = Run(clean_run);
  const std::size_t expected[] = {0, 0, 1};
  for (std::size_t i = 0; i < std::size(lengths_samples); ++i) {
    WholeProgramRun run;
    run.command_tail = kCommandTail;
    run.input = lengths_samples[i];
    const QuitRun done = Run(run);
    SCOPED_TRACE(lengths_samples[i].size());
    EXPECT_EQ(expected[i], ExpectEndedComparison(done, clean));
    EXPECT_EQ(lengths_samples[i].size(), done.result.input_samples_read);
  }
}

TEST_F(QuitTest, DuringTheVoiceTestTheProgramLeavesAtOnce) {
  // Without /i the voice test plays its sample every few seconds until a key comes, and
  // nobody presses one: only the quit ends it, in the first pause, during a playback or in
  // a later round.
  struct Case {
    MachineTime at;
    bool played;  // the sample has been playing
  };
  const Case cases[] = {{10 * kMillisecond, false},
                        {1'000 * kMillisecond, false},
                        {3'000 * kMillisecond, true},
                        {12'000 * kMillisecond, true}};
  std::vector<QuitRun> runs(std::size(cases));
  ParallelFor(runs.size(), [&](std::size_t i) {
    WholeProgramRun run = QuitAt(cases[i].at, "");
    run.batch = false;
    runs[i] = Run(run);
  });
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const MachineTime at = cases[i].at;
    SCOPED_TRACE(at);
    EXPECT_EQ(cases[i].played, runs[i].result.output_samples > 0);
    EXPECT_EQ(0, runs[i].result.exit_code);
    EXPECT_TRUE(runs[i].result.ShowsUserExit());
    EXPECT_FALSE(runs[i].files.contains("listing.lst"));
    // Taken at the next round of the wait, not at the end of some later step.
    EXPECT_GE(runs[i].result.end_time, at);
    EXPECT_LT(runs[i].result.end_time, at + 100 * kMillisecond);
  }
}

TEST_F(QuitTest, EndsTheWaitsForAKeyWhenNobodyIsThere) {
  // Nobody at the keyboard: the file-error exit's "Press any key", the missing-patterns stop
  // and a refused pattern's message each wait until the quit, then the program ends with 0.
  struct Case {
    const char* name;
    std::string tail;
    std::vector<platform::DosFault> faults;
    bool refused_pattern;
    std::string_view shows;
  };
  const Case cases[] = {
      {"file error",
       kCommandTail,
       {{.operation = platform::DosOperation::kWrite, .nth = 2}},
       false,
       "*** File I/O Error - Disk full or Write-Protected ! ***"},
      {"missing pattern", " /i /p9", {}, false, "Check /pX,X,. option in command string."},
      {"refused pattern", kCommandTail, {}, true, "Exit by User with ERRORLEVEL=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr MachineTime kQuitAt = 5 * kNanosPerSecond;
    WholeProgramRun run = QuitAt(kQuitAt, c.tail);
    run.batch = false;
    run.faults = c.faults;
    test_support::TempDirectory directory;
    scenario_.WriteLibrary(directory.path());
    if (c.refused_pattern) {
      // Silence gives an image without 1 bits: pattern 2 is refused.
      WriteBytes(directory.path() / "patterns" / "patt002.wav",
                 PatternFileBytes(std::vector<int16_t>(18'432), "silence"));
    }
    run.directory = directory.path();
    run.input = scenario_.recording;
    const WholeProgramResult result = RunWholeProgram(run);
    EXPECT_EQ(0, result.exit_code);
    EXPECT_TRUE(result.ScreenHolds(c.shows));
    EXPECT_GE(result.end_time, kQuitAt);
    EXPECT_LT(result.end_time, kQuitAt + 100 * kMillisecond);
  }
}

}  // namespace
}  // namespace sonotrace::reliability
