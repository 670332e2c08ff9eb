// The --report file, read by python3's json module.
#include "host/outputs/run_reports.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <vector>

#include "support/run_command.h"
#include "support/test_machine.h"

namespace sonotrace::host {
namespace {

using sonotrace::test_support::RunCommand;
using sonotrace::test_support::ShellQuote;

TEST(RunReports, EachCoincidenceIsOneTypedRecordWithThePositionOfItsBlock) {
  sonotrace::test_support::TempDirectory directory;
  const std::filesystem::path path = directory.path() / "report.json";
  int64_t samples_read = 0;
  // The position is asked for through this function at each coincidence, so setting samples_read
  // before a call places the record. 6144 is the rate that turns samples into seconds.
  RunReports reports([&] { return samples_read; }, 6144);
  ASSERT_TRUE(reports.OpenReport(path)) << reports.error();
  // 10 blocks and part of the next one read: the newest complete block ends at 2559.
  samples_read = 10 * 256 + 100;
  // The arguments are slot, pattern and likeness, though the record puts the pattern first. 2660
  // samples hold 10 whole blocks of 256, so the position is 2559, and 2559 / 6144 gives 0.417
  // seconds.
  reports.Coincidence(1, 7, 40);
  samples_read = 6144 * 3 + 256;
  // 18688 samples are exactly 73 blocks, so the newest one counts as complete and ends at 18687,
  // or 3.042 seconds.
  reports.Coincidence(11, 255, 54);
  reports.AddRecord({{"type", "end"}, {"exit_code", 0}});
  ASSERT_TRUE(reports.Finish()) << reports.error();
  // The "end" record went through AddRecord and is not counted.
  EXPECT_EQ(reports.coincidences(), 2);

  // Python prints each record back with its keys in the file's order.
  const std::string script =
      "import json, sys\n"
      "for line in open(sys.argv[1], encoding='utf-8'):\n"
      "    print(json.dumps(json.loads(line), separators=(',', ':')))\n";
  std::string records;
  ASSERT_EQ(
      RunCommand("python3 -c " + ShellQuote(script) + " " + ShellQuote(path.string()), records), 0)
      << records;
  EXPECT_EQ(records,
            "{\"type\":\"coincidence\",\"position_samples\":2559,\"position_seconds\":0.417,"
            "\"pattern\":7,\"slot\":1,\"likeness\":40}\n"
            "{\"type\":\"coincidence\",\"position_samples\":18687,\"position_seconds\":3.042,"
            "\"pattern\":255,\"slot\":11,\"likeness\":54}\n"
            "{\"type\":\"end\",\"exit_code\":0}\n");
}

TEST(RunReports, AReportThatCannotBeWrittenIsAnErrorAtTheEnd) {
  RunReports reports([] { return int64_t{256}; }, 6144);
  // /dev/full can be opened but refuses every write for lack of space, so the failure shows up
  // only after this line, and Finish has to report it.
  ASSERT_TRUE(reports.OpenReport("/dev/full"));
  reports.Coincidence(0, 1, 33);
  EXPECT_FALSE(reports.Finish());
  EXPECT_NE(reports.error().find("/dev/full"), std::string::npos) << reports.error();

  RunReports nowhere([] { return int64_t{0}; }, 6144);
  EXPECT_FALSE(nowhere.OpenReport("/nonexistent-dir/report.json"));
  EXPECT_EQ(nowhere.error(), "cannot create the report file /nonexistent-dir/report.json");
}

}  // namespace
}  // namespace sonotrace::host

namespace sonotrace::host {
namespace {

// A full disk (a tmpfs of 64 KiB) in the middle of the --likeness rows and the --report
// records: the run hears of it once, and each file ends with its last whole line, never half
// a row or record. Needs the right to mount (skipped otherwise).
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RunReports, AFullDiskLeavesOnlyWholeRowsAndRecords) {
  sonotrace::test_support::TempDirectory directory;
  const std::filesystem::path disk = directory.path() / "disk";
  std::filesystem::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
  }
  for (const bool rows : {true, false}) {
    SCOPED_TRACE(rows ? "likeness" : "report");
    const std::filesystem::path path = disk / (rows ? "rows.csv" : "report.json");
    int64_t samples_read = 0;
    RunReports reports([&] { return samples_read; }, 6144);
    ASSERT_TRUE(rows ? reports.OpenLikeness(path) : reports.OpenReport(path)) << reports.error();
    int failures = 0;
    reports.OnWriteFailure([&] { ++failures; });
    const std::vector<uint8_t> likeness(12, 54);
    for (int step = 0; step < 20'000 && failures == 0; ++step) {
      samples_read += 256;
      if (rows) {
        reports.ComparisonStep(likeness);
      } else {
        reports.Coincidence(3, 200, 54);
      }
    }
    reports.Finish();
    EXPECT_EQ(1, failures);
    const std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ('\n', bytes.back());
    // Every line whole: rows of 14 fields, records that parse.
    std::string line;
    for (const uint8_t byte : bytes) {
      if (byte != '\n') {
        line.push_back(static_cast<char>(byte));
        continue;
      }
      if (rows) {
        EXPECT_EQ(13, std::count(line.begin(), line.end(), ',')) << line;
      } else {
        EXPECT_TRUE(nlohmann::json::accept(line)) << line;
      }
      line.clear();
    }
    std::filesystem::remove(path);
  }
  ::umount(disk.c_str());
}

}  // namespace
}  // namespace sonotrace::host
