// Coincidences on the virtual PC itself: its real-time clock (with its update cycle), its
// DOS and its way of ending the program.
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/clock_texts.h"
#include "engine/coincidence.h"
#include "engine/log_file.h"
#include "library/pattern_file.h"
#include "library/pattern_library.h"
#include "program/date_time_stamp.h"
#include "program/library_paths.h"
#include "program/program.h"
#include "screens/coincidence_recorder.h"
#include "support/sox.h"
#include "support/test_machine.h"

namespace sonotrace {
namespace {

using platform::kNanosPerSecond;

constexpr platform::MachineTime kMillisecond = kNanosPerSecond / 1000;

class CoincidenceMachineTest : public ::testing::Test {
 protected:
  std::string ReadHost(const std::string& relative) const {
    std::ifstream in(machine.directory() / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Pattern 5 in the CompareSet, its check directory made, the log started.
  void PrepareComparison() {
    ScanPatternLibrary(program);
    FormatDateTimeStamp(program, program.catalogue.creation_dates[4]);
    WritePatternFile(program, 5);
    ScanPatternLibrary(program);
    BuildCompareSet(program, /*has_mmx=*/true);
    program.pc.MakeDirectory(kChecksDirectory);
    program.pc.MakeDirectory(MakeCheckDirectoryName(5));
    FormatDateTimeStamp(program, program.comparison.start_stamp);
    program.comparison.now_stamp = program.comparison.start_stamp;
    WriteLogHeader(program);
  }

  CoincidenceMachineTest() { InstallCoincidenceRecorder(program); }

  test_support::TestMachine machine;  // 2024-03-15 12:00:00, virtual time
  Program program{machine.machine()};
};

TEST_F(CoincidenceMachineTest, ClockTextsFollowTheMachineClockThroughItsUpdates) {
  DateTimeStamp stamp{};
  FormatDateTimeStamp(program, stamp);
  EXPECT_EQ("12:00  15 Mar 2024", View(stamp));
  FormatCheckFileName(program);
  EXPECT_EQ("checks\\checkXXX\\03151200.wav", program.comparison.check_file.path.view());
  // Readings every 0.3 ms for three seconds meet the clock's update cycle many times; each
  // one is retried until the clock is readable and then gives the right minute.
  for (int i = 0; i < 10'000; ++i) {
    machine.RunFor(kMillisecond * 3 / 10);
    FormatDateTimeStamp(program, stamp);
    ASSERT_EQ("12:00  15 Mar 2024", View(stamp)) << i;
  }
  machine.RunFor(60 * kNanosPerSecond);
  FormatDateTimeStamp(program, stamp);
  EXPECT_EQ("12:01  15 Mar 2024", View(stamp));
}

TEST(CoincidenceMachineClock, StampsAndNamesOfTheClockTimes) {
  struct Case {
    platform::CivilTime start;
    const char* stamp;
    const char* name;
  };
  const Case cases[] = {
      {{2000, 9, 7, 9, 7, 0}, " 9:07   7 Sep 2000", "09070907"},
      {{2000, 10, 5, 8, 30, 59}, " 8:30   5 Oct 2000", "10050830"},
      {{2000, 9, 25, 10, 2, 30}, "10:02  25 Sep 2000", "09251002"},
      {{1999, 12, 31, 23, 59, 0}, "23:59  31 Dec 1999", "12312359"},
  };
  for (const Case& c : cases) {
    platform::MachineConfig config = test_support::TestMachineConfig();
    config.rtc_start = c.start;
    test_support::TestMachine machine(config);
    Program program{machine.machine()};
    DateTimeStamp stamp{};
    FormatDateTimeStamp(program, stamp);
    EXPECT_EQ(c.stamp, View(stamp));
    FormatCheckFileName(program);
    EXPECT_EQ(c.name, program.comparison.check_file.path.view().substr(16, 8));
  }
}

TEST_F(CoincidenceMachineTest, AutoExitEndsWithThePatternNumberAfterItsFiles) {
  PrepareComparison();
  program.settings.check_files = 1;
  program.settings.auto_exit = 1;
  const auto ring = program.pc.Ram(0x20000, 36'864);
  for (std::size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<uint8_t>(i * 13);
  program.capture.ring_write_position = 512 * 9;
  const int exit_code = machine->Run([&](platform::Pc&) {
    RecordCoincidence(program, 0, 10);
    RecordCoincidence(program, 0, 54);
  });
  EXPECT_EQ(5, exit_code);
  const auto wav = machine.directory() / "checks" / "check005" / "03151200.wav";
  const test_support::SoxInfo info = test_support::Soxi(wav);
  EXPECT_EQ("6144", info.rate);
  EXPECT_EQ("1", info.channels);
  EXPECT_EQ("16", info.bits);
  EXPECT_EQ("3.000000", info.duration_seconds);
  const std::vector<uint8_t> samples = test_support::SoxRawSamples(wav);
  ASSERT_EQ(36'864u, samples.size());
  EXPECT_TRUE(std::equal(ring.begin() + 512 * 9, ring.end(), samples.begin()));
  EXPECT_TRUE(std::equal(ring.begin(), ring.begin() + 512 * 9, samples.end() - 512 * 9));
  const std::string log = ReadHost("listing.lst");
  const std::string line =
      "\r\n          12:00  15 Mar 2024   Pattern-005"
      "  ( \\checks\\check005\\03151200.wav )";
  ASSERT_GE(log.size(), line.size());
  EXPECT_EQ(line, log.substr(log.size() - line.size()));
  EXPECT_EQ(0u, machine->dos().OpenHandleCount());
}

// A file error while the coincidence's files are written ends through the file-error exit;
// in auto-exit mode the match was found all the same, so the exit code is its pattern's
// number, never the "nothing found" 0.
TEST_F(CoincidenceMachineTest, FileFailureEndsWithThePatternsNumberInAutoExitMode) {
  PrepareComparison();
  program.settings.check_files = 1;
  program.settings.auto_exit = 1;
  machine->dos().InjectFault(
      {.operation = platform::DosOperation::kCreate,
       .nth = machine->dos().OperationCount(platform::DosOperation::kCreate) + 1});
  EXPECT_EQ(5, machine->Run([&](platform::Pc&) { RecordCoincidence(program, 0, 54); }));
  EXPECT_EQ(0u, machine->dos().OpenHandleCount());
}

}  // namespace
}  // namespace sonotrace
