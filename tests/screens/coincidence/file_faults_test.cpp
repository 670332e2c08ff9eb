// Every failing file operation of the log and the check files ends the program through
// FileErrorExit with exit code 0.
#include <gtest/gtest.h>

#include <string>

#include "screens/coincidence/coincidence_fixture.h"
#include "engine/coincidence.h"
#include "engine/log_file.h"

namespace sonotrace {
namespace {

using platform::DosOperation;

enum class Action { kHeader, kCoincidence, kFinish };

struct FaultCase {
  const char* name;
  Action action;
  bool log_exists;
  bool check_files;
  DosOperation operation;
  uint32_t nth;  // counted from the start of the action
  bool short_write = false;
};

class CoincidenceFileFaultTest : public test_support::CoincidenceTest,
                                 public ::testing::WithParamInterface<FaultCase> {};

TEST_P(CoincidenceFileFaultTest, EndsThroughFileErrorExit) {
  const FaultCase& c = GetParam();
  if (c.log_exists) WriteLogHeader(program);
  program.settings.check_files = c.check_files ? 1 : 0;
  // The ring wraps, so the samples go in two writes: header, two parts, CheckFileInfo.
  program.capture.ring_write_position = 512 * 3;
  pc.dos().InjectFault({.operation = c.operation,
                        .nth = pc.dos().OperationCount(c.operation) + c.nth,
                        .short_write = c.short_write});
  ExpectFileErrorExit([&] {
    switch (c.action) {
      case Action::kHeader:
        WriteLogHeader(program);
        break;
      case Action::kCoincidence:
        RecordCoincidence(program, 0, 40);
        break;
      case Action::kFinish:
        WriteLogFinish(program);
        break;
    }
  });
}

constexpr DosOperation kCreate = DosOperation::kCreate;
constexpr DosOperation kOpen = DosOperation::kOpen;
constexpr DosOperation kSeek = DosOperation::kSeek;
constexpr DosOperation kWrite = DosOperation::kWrite;
constexpr DosOperation kClose = DosOperation::kClose;

// Writes of a coincidence with check files on: check file 1..4, then the log line in one
// write, 5. Every log record is one write.
INSTANTIATE_TEST_SUITE_P(
    EveryOperation, CoincidenceFileFaultTest,
    ::testing::Values(
        FaultCase{"HeaderOpenOfExistingLog", Action::kHeader, true, false, kOpen, 1},
        FaultCase{"HeaderCreateOfNewLog", Action::kHeader, false, false, kCreate, 1},
        FaultCase{"HeaderSeek", Action::kHeader, true, false, kSeek, 1},
        FaultCase{"HeaderWrite", Action::kHeader, true, false, kWrite, 1},
        FaultCase{"HeaderShortWrite", Action::kHeader, true, false, kWrite, 1, true},
        FaultCase{"HeaderClose", Action::kHeader, false, false, kClose, 1},
        FaultCase{"CheckFileNameProbe", Action::kCoincidence, true, true, kOpen, 1},
        FaultCase{"CheckFileCreate", Action::kCoincidence, true, true, kCreate, 1},
        FaultCase{"CheckFileHeaderWrite", Action::kCoincidence, true, true, kWrite, 1},
        FaultCase{"CheckFileShortSamples", Action::kCoincidence, true, true, kWrite, 3, true},
        FaultCase{"CheckFileShortInfo", Action::kCoincidence, true, true, kWrite, 4, true},
        FaultCase{"CheckFileClose", Action::kCoincidence, true, true, kClose, 1},
        FaultCase{"LineOpen", Action::kCoincidence, true, false, kOpen, 1},
        // No fault: the coincidence line never creates the log, so a missing log is an error.
        FaultCase{"LineOpenOfMissingLog", Action::kCoincidence, false, false, kOpen, 0},
        FaultCase{"LineSeek", Action::kCoincidence, true, false, kSeek, 1},
        FaultCase{"LineShortWrite", Action::kCoincidence, true, false, kWrite, 1, true},
        FaultCase{"LineWrite", Action::kCoincidence, true, false, kWrite, 1},
        FaultCase{"LineShortWithReference", Action::kCoincidence, true, true, kWrite, 5, true},
        FaultCase{"LineClose", Action::kCoincidence, true, false, kClose, 1},
        FaultCase{"FinishOpen", Action::kFinish, true, false, kOpen, 1},
        FaultCase{"FinishSeek", Action::kFinish, true, false, kSeek, 1},
        FaultCase{"FinishShortWrite", Action::kFinish, true, false, kWrite, 1, true},
        FaultCase{"FinishClose", Action::kFinish, true, false, kClose, 1}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sonotrace
