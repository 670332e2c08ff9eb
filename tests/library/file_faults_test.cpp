// Every failing file operation of the pattern files and the Catalogue ends the program
// through FileErrorExit with exit code 0; those of ReadPatternInfo only make a pattern absent.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "library/pattern_file.h"
#include "library/pattern_library.h"
#include "library/pattern_sets.h"
#include "support/program_fixture.h"

namespace sonotrace {
namespace {

using platform::DosFault;
using platform::DosOperation;

// One injected failure: the action to run and which of its file operations fails. The short_write
// flag goes to InjectFault unchanged, and the cases that leave it out get false.
struct FaultCase {
  const char* name;
  std::function<void(Program&)> action;
  DosOperation operation;
  uint32_t nth;  // counted from the start of the action
  bool short_write = false;
};

class LibraryFileFaultTest : public test_support::ProgramTest,
                             public ::testing::WithParamInterface<FaultCase> {
 protected:
  // Pattern 4 exists with two check files.
  void SetUp() override {
    // The scan comes before the write so that the patterns directory is there for the new file.
    ScanPatternLibrary(program);
    WritePatternFile(program, 4);
    WriteHostFile("checks\\check004\\09251002.wav", {1});
    WriteHostFile("checks\\check004\\092510AA.wav", {2});
    // Loads the entry from the file just written, so that catalogue and file agree; RewriteRemark
    // refuses a file whose date is not the loaded one and would then not reach its later
    // operations.
    LoadCatalogueEntry(program, 4);
  }
};

TEST_P(LibraryFileFaultTest, EndsThroughFileErrorExit) {
  const FaultCase& c = GetParam();
  // InjectFault counts from the start of the program's file operations, and SetUp has already used
  // some. If five writes were done before, a case with nth 2 has to ask for write 7.
  pc.dos().InjectFault({.operation = c.operation,
                        .nth = pc.dos().OperationCount(c.operation) + c.nth,
                        .short_write = c.short_write});
  ExpectFileErrorExit([&] { c.action(program); });
}

// These wrappers fix the pattern number at 4 and drop the results, giving the four calls the one
// signature that FaultCase::action takes.
void Write(Program& p) { WritePatternFile(p, 4); }
void ReadSamples(Program& p) { ReadPatternSamples(p, 4); }
void Rewrite(Program& p) { RewriteRemark(p, 4); }
void Erase(Program& p) { ErasePattern(p, 4); }

// The numbers follow the order of operations in each action: writing a pattern does header,
// samples and info as writes 1 to 3, and erasing deletes the pattern file before the check files.
// The first removal of the check directory may fail because it still holds files, so the second is
// the one made to fail. The names become test names and must be letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryOperation, LibraryFileFaultTest,
    ::testing::Values(FaultCase{"WriteCreate", Write, DosOperation::kCreate, 1},
                      FaultCase{"WriteHeader", Write, DosOperation::kWrite, 1},
                      FaultCase{"WriteSamplesShort", Write, DosOperation::kWrite, 2, true},
                      FaultCase{"WriteInfoShort", Write, DosOperation::kWrite, 3, true},
                      FaultCase{"WriteClose", Write, DosOperation::kClose, 1},
                      FaultCase{"ReadSamplesOpen", ReadSamples, DosOperation::kOpen, 1},
                      FaultCase{"ReadSamplesSeek", ReadSamples, DosOperation::kSeek, 1},
                      FaultCase{"ReadSamplesRead", ReadSamples, DosOperation::kRead, 1},
                      FaultCase{"ReadSamplesClose", ReadSamples, DosOperation::kClose, 1},
                      FaultCase{"RewriteOpen", Rewrite, DosOperation::kOpen, 1},
                      FaultCase{"RewriteSeek", Rewrite, DosOperation::kSeek, 1},
                      FaultCase{"RewriteSeekToTheRemark", Rewrite, DosOperation::kSeek, 3},
                      FaultCase{"RewriteRead", Rewrite, DosOperation::kRead, 1},
                      FaultCase{"RewriteShortWrite", Rewrite, DosOperation::kWrite, 1, true},
                      FaultCase{"RewriteClose", Rewrite, DosOperation::kClose, 1},
                      FaultCase{"ErasePatternDelete", Erase, DosOperation::kDelete, 1},
                      FaultCase{"EraseCheckFileDelete", Erase, DosOperation::kDelete, 2},
                      FaultCase{"EraseSecondRmdir", Erase, DosOperation::kRemoveDirectory, 2}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

class PatternInfoFaultTest : public test_support::ProgramTest {};

TEST_F(PatternInfoFaultTest, FailuresOnlyMakeThePatternAbsent) {
  ScanPatternLibrary(program);
  WritePatternFile(program, 4);
  struct Case {
    DosOperation operation;
    bool present;
  };
  // The open, the length (the first seek) and the read decide; a failed close is not a file
  // error.
  const Case cases[] = {{DosOperation::kOpen, false},
                        {DosOperation::kSeek, false},
                        {DosOperation::kRead, false},
                        {DosOperation::kClose, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.operation));
    // Plus 1 means the next operation of this kind, which falls inside the load below.
    pc.dos().InjectFault(
        {.operation = c.operation, .nth = pc.dos().OperationCount(c.operation) + 1});
    // Starts empty, so if the program ended before the assignment the comparison would fail for
    // true and false alike.
    std::optional<bool> present;
    EXPECT_EQ(std::nullopt, ExitCodeOf([&] { present = LoadCatalogueEntry(program, 4); }));
    EXPECT_EQ(c.present, present);
    // The faults leave the file itself intact, so the close case, coming after three failed loads,
    // finds the pattern present again.
    EXPECT_EQ(c.present, IsExisting(program, 4));
  }
}

}  // namespace
}  // namespace sonotrace
