// The fault sweep: the scripted use of the program (start-up with /i /c, a comparison with
// check files on and three coincidences, the end of the input, the exit) runs once clean,
// and then once for every file operation it performed with that operation failing, and for
// every write once more with the write coming up short. What each injection point must lead
// to follows from what the operation was for:
// - a file the program writes (the log, a check file) or a pattern read for the comparison:
//   the file-error exit at once, the failed call being the program's last file operation;
// - the creation of a check directory: the file-error exit at the first check file that
//   directory would have received (the failure itself is ignored, as "exists" errors are);
// - the catalogue's look at an existing pattern: that pattern is absent and the comparison
//   runs without it; a missing pattern, a close in the catalogue or the "patterns" directory:
//   the run is the clean one.
// Every run ends with exit code 0, leaves the pattern files as they were, writes no file the
// clean run does not write, and leaves the log and every check file byte-identical to the
// clean run's or a prefix of it (only the file being written when the fault came may be cut).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "reliability/scenario.h"
#include "reliability/whole_program.h"
#include "support/test_machine.h"

namespace sonotrace::reliability {
namespace {

using platform::DosFault;
using platform::DosOperation;
using Files = std::map<std::string, std::vector<uint8_t>>;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
// Under the sanitizers only every eighth of the catalogue's look-ups runs (they are alike);
// every other injection point runs.
constexpr std::size_t kSanitizedCatalogueStride = 8;

// Scrolling off (/g) keeps each run short; the file operations are the same with it on.
constexpr char kCommandTail[] = " /i /c /g";

enum class Outcome { kFileError, kLaterFileError, kAsClean, kPatternAbsent };

struct InjectionPoint {
  DosFault fault;
  std::size_t clean_index = 0;  // the failing call in the clean run's trace
  Outcome outcome = Outcome::kAsClean;
  int absent_pattern = 0;
  std::string Describe(const std::vector<DosCall>& clean) const {
    const DosCall& call = clean[clean_index];
    return std::string(fault.short_write ? "short-write" : OperationName(fault.operation)) + ":" +
           std::to_string(fault.nth) + " (" + call.path + ")";
  }
};

struct ScenarioRun {
  WholeProgramResult result;
  Files files;
};

class FaultSweepTest : public ::testing::Test {
 protected:
  ScenarioRun Run(const std::vector<DosFault>& faults) const {
    test_support::TempDirectory directory;
    scenario_.WriteLibrary(directory.path());
    WholeProgramRun run;
    run.directory = directory.path();
    run.command_tail = kCommandTail;
    run.input = scenario_.recording;
    run.clock = {2024, 3, 15, 12, 0, 55};
    run.faults = faults;
    ScenarioRun done;
    done.result = RunWholeProgram(run);
    done.files = SnapshotFiles(directory.path());
    return done;
  }

  static bool IsCheckFile(const std::string& path) { return path.rfind("checks\\check", 0) == 0; }
  static bool IsPatternFile(const std::string& path) { return path.rfind("patterns\\", 0) == 0; }
  static std::string HostPath(std::string dos_path) {
    std::replace(dos_path.begin(), dos_path.end(), '\\', '/');
    return dos_path;
  }

  std::vector<InjectionPoint> Points(const std::vector<DosCall>& clean) const {
    // The check directories that received a check file in the clean run.
    std::vector<std::string> used_directories;
    for (const DosCall& call : clean) {
      if (call.operation == DosOperation::kCreate && IsCheckFile(call.path)) {
        used_directories.push_back(call.path.substr(0, call.path.rfind('\\')));
      }
    }
    std::vector<InjectionPoint> points;
    std::size_t catalogue_points = 0;
    for (std::size_t i = 0; i < clean.size(); ++i) {
      const DosCall& call = clean[i];
      InjectionPoint point;
      point.fault = {.operation = call.operation, .nth = call.nth};
      point.clean_index = i;
      if (call.operation == DosOperation::kMakeDirectory) {
        const bool used = std::any_of(
            used_directories.begin(), used_directories.end(), [&](const std::string& directory) {
              return directory == call.path || directory.rfind(call.path + "\\", 0) == 0;
            });
        point.outcome = used ? Outcome::kLaterFileError : Outcome::kAsClean;
      } else if (!call.graphics && IsPatternFile(call.path)) {
        if (kSanitized && catalogue_points++ % kSanitizedCatalogueStride != 0) continue;
        if (call.failed || call.operation == DosOperation::kClose) {
          point.outcome = Outcome::kAsClean;
        } else {
          point.outcome = Outcome::kPatternAbsent;
          point.absent_pattern = std::stoi(call.path.substr(std::string("patterns\\patt").size()));
        }
      } else {
        point.outcome = Outcome::kFileError;
      }
      points.push_back(point);
      if (call.operation == DosOperation::kWrite) {
        point.fault.short_write = true;
        points.push_back(point);
      }
    }
    return points;
  }

  // The clean run's log and check files without those of `pattern`.
  Files WithoutPattern(int pattern) const {
    Files files;
    const std::string remark = scenario_.Remark(pattern);
    const std::string check_directory = "checks/check00" + std::to_string(pattern) + "/";
    for (const auto& [name, bytes] : clean_.files) {
      if (name.rfind(check_directory, 0) == 0) continue;
      if (name != "listing.lst") {
        files[name] = bytes;
        continue;
      }
      std::vector<uint8_t> log;
      const std::vector<std::string> lines = LogLines(bytes);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(remark) != std::string::npos) continue;
        if (!log.empty() || i > 0) log.insert(log.end(), {'\r', '\n'});
        log.insert(log.end(), lines[i].begin(), lines[i].end());
      }
      files[name] = log;
    }
    return files;
  }

  void Check(const InjectionPoint& point, const ScenarioRun& run) const {
    const std::vector<DosCall>& clean_calls = clean_.result.dos_calls;
    SCOPED_TRACE(point.Describe(clean_calls));
    const WholeProgramResult& result = run.result;
    EXPECT_EQ(0, result.exit_code);
    EXPECT_EQ(0u, result.open_handles_at_end);
    // Pattern files are never touched; no file appears that the clean run does not write.
    for (const auto& [name, bytes] : library_) EXPECT_EQ(bytes, run.files.at(name)) << name;
    for (const auto& [name, bytes] : run.files) {
      EXPECT_TRUE(clean_.files.contains(name)) << "unexpected file " << name;
    }

    switch (point.outcome) {
      case Outcome::kAsClean:
        EXPECT_TRUE(result.ShowsUserExit());
        EXPECT_EQ(clean_.files, run.files);
        return;
      case Outcome::kPatternAbsent:
        EXPECT_TRUE(result.ShowsUserExit());
        EXPECT_EQ(WithoutPattern(point.absent_pattern), run.files);
        return;
      case Outcome::kFileError:
        EXPECT_TRUE(result.ShowsFileError());
        // The failed call was the last file operation, and everything before it was the
        // clean run's.
        ASSERT_EQ(point.clean_index + 1, result.dos_calls.size());
        for (std::size_t i = 0; i <= point.clean_index; ++i) {
          EXPECT_EQ(clean_calls[i].operation, result.dos_calls[i].operation) << i;
          EXPECT_EQ(clean_calls[i].path, result.dos_calls[i].path) << i;
        }
        EXPECT_TRUE(result.dos_calls.back().failed);
        break;
      case Outcome::kLaterFileError:
        EXPECT_TRUE(result.ShowsFileError());
        ASSERT_FALSE(result.dos_calls.empty());
        // The look for a free check file name (or its create) finds the directory missing.
        EXPECT_TRUE(result.dos_calls.back().operation == DosOperation::kOpen ||
                    result.dos_calls.back().operation == DosOperation::kCreate);
        EXPECT_TRUE(IsCheckFile(result.dos_calls.back().path));
        EXPECT_TRUE(result.dos_calls.back().failed);
        break;
    }
    // Cut short by the error: the log and the file being written when the fault came are
    // prefixes of the clean run's; every other check file is complete.
    const std::string failing_file = HostPath(result.dos_calls.back().path);
    for (const auto& [name, bytes] : run.files) {
      if (library_.contains(name) || !clean_.files.contains(name)) continue;
      const std::vector<uint8_t>& clean = clean_.files.at(name);
      if (name == failing_file || name == "listing.lst") {
        EXPECT_TRUE(IsPrefix(bytes, clean)) << name << " is not a prefix of the clean run's";
      } else {
        EXPECT_EQ(clean, bytes) << name;
      }
    }
  }

  void SetUp() override {
    clean_ = Run({});
    test_support::TempDirectory library;
    scenario_.WriteLibrary(library.path());
    library_ = SnapshotFiles(library.path());
  }

  const Scenario scenario_;
  ScenarioRun clean_;
  Files library_;
};

TEST_F(FaultSweepTest, EveryFileOperationFailingEndsCleanlyWithNothingEarlierDamaged) {
  // The clean run: three coincidences, each with its check file and its log line.
  const WholeProgramResult& clean = clean_.result;
  ASSERT_EQ(0, clean.exit_code);
  ASSERT_TRUE(clean.ShowsUserExit());
  const std::vector<std::string> log = LogLines(clean_.files.at("listing.lst"));
  ASSERT_EQ(12u, log.size());
  EXPECT_EQ("Finish at 12:01  15 Mar 2024", log.back());
  EXPECT_EQ(3u, clean_.files.size() - library_.size() - 1);  // the check files

  // The trace counts as the DOS layer counts.
  std::map<DosOperation, uint32_t> traced;
  for (const DosCall& call : clean.dos_calls) ++traced[call.operation];
  for (const DosOperation operation : kAllOperations) {
    EXPECT_EQ(clean.operation_counts.at(operation), traced[operation]) << OperationName(operation);
  }

  const std::vector<InjectionPoint> points = Points(clean.dos_calls);
  std::vector<ScenarioRun> runs(points.size());
  ParallelFor(points.size(), [&](std::size_t i) { runs[i] = Run({points[i].fault}); });

  std::map<Outcome, int> outcomes;
  for (std::size_t i = 0; i < points.size(); ++i) {
    Check(points[i], runs[i]);
    ++outcomes[points[i].outcome];
  }
  std::size_t writes = traced[DosOperation::kWrite];
  if (!kSanitized) {
    EXPECT_EQ(clean.dos_calls.size() + writes, points.size());
  }
  ::testing::Test::RecordProperty("injection_points", static_cast<int>(points.size()));
  std::printf(
      "fault sweep: %zu injection points (%zu file operations and %zu short writes): %d "
      "file-error exits at the fault, %d at a later check file, %d with a pattern absent, %d "
      "as the clean run\n",
      points.size(), clean.dos_calls.size(), writes, outcomes[Outcome::kFileError],
      outcomes[Outcome::kLaterFileError], outcomes[Outcome::kPatternAbsent],
      outcomes[Outcome::kAsClean]);
}

}  // namespace
}  // namespace sonotrace::reliability
