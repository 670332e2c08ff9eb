// tools/sonotrace-evaluate on the tiny evaluation set (two 25-second recordings): it runs,
// finds its own event rule equal to the program's records, writes one table row per rule
// and threshold, and draws a PNG that PIL reads.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/test_machine.h"

namespace sonotrace::test_support {
namespace {

// A trailing empty field is dropped, as getline finds nothing after the last separator: "a,b,"
// gives two fields. A row whose last value is missing therefore fails the count of 12 below.
std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, separator)) fields.push_back(field);
  return fields;
}

TEST(EvaluateTool, TablePlotAndSuggestionsOnTheTinySet) {
  TempDirectory directory;
  const std::string set = (directory.path() / "set").string();
  const std::string out = (directory.path() / "result").string();
  const std::string tools = std::string(SONOTRACE_SOURCE_DIR) + "/tools/";
  std::string output;
  // The set must exist before the evaluation can run, so a failure here ends the test. Error
  // output is merged into the text shown with the failure.
  ASSERT_EQ(RunCommand(ShellQuote(tools + "make_evaluation_set.py") + " --tiny --program=" +
                           ShellQuote(SONOTRACE_BINARY) + " --out=" + ShellQuote(set) + " 2>&1",
                       output),
            0)
      << output;
  // The directory is quoted but the wildcard after it is not, so that the shell expands it to the
  // recordings.
  ASSERT_EQ(
      RunCommand(ShellQuote(tools + "sonotrace-evaluate") + " --program=" +
                     ShellQuote(SONOTRACE_BINARY) + " --library=" + ShellQuote(set + "/lib") +
                     " --truth=" + ShellQuote(set + "/truth.csv") + " --out=" + ShellQuote(out) +
                     " --jobs=2 " + ShellQuote(set) + "/recordings/*.wav 2>&1",
                 output),
      0)
      << output;
  EXPECT_NE(output.find("match the event rule"), std::string::npos) << output;
  EXPECT_NE(output.find("suggested threshold (coincidence rule): "), std::string::npos) << output;
  EXPECT_NE(output.find("suggested threshold (event rule): "), std::string::npos) << output;

  std::ifstream table(out + "/table.csv");
  std::string line;
  ASSERT_TRUE(std::getline(table, line));
  EXPECT_EQ(line,
            "rule,threshold,copies,found,detections,duplicates,false_alarms,hours,recall,"
            "precision,false_alarms_per_hour,f1");
  int rows = 0;
  while (std::getline(table, line)) {
    const std::vector<std::string> f = Split(line, ',');
    // Fatal, because the lines below index the fields without further checks.
    ASSERT_EQ(f.size(), 12u) << line;
    const std::string rule = f[0];
    const int threshold = std::stoi(f[1]);
    // The rows come as two blocks of 55 with thresholds 0 to 54 in each: row 54 is the coincidence
    // rule at 54, row 55 the event rule at 0.
    EXPECT_EQ(threshold, rows % 55) << line;
    EXPECT_EQ(rule, rows < 55 ? "coincidence" : "event") << line;
    const int copies = std::stoi(f[2]), found = std::stoi(f[3]), detections = std::stoi(f[4]);
    const int duplicates = std::stoi(f[5]), false_alarms = std::stoi(f[6]);
    EXPECT_EQ(copies, 2) << line;  // one copy in each recording
    // A detection is counted in exactly one of the three groups.
    EXPECT_EQ(found + duplicates + false_alarms, detections) << line;
    EXPECT_LE(found, copies) << line;
    // The event rule writes one record per sound, so a copy must not be found twice at any
    // threshold.
    if (rule == "event") {
      EXPECT_EQ(duplicates, 0) << line;
    }
    ++rows;
  }
  // Without this an empty or shortened table would pass, since the loop checks only the rows it
  // finds.
  EXPECT_EQ(rows, 2 * 55);

  // The inner quotes make the path a Python string; the whole script is then quoted once more for
  // the shell.
  const std::string size_check = "from PIL import Image; im = Image.open(" +
                                 ShellQuote(out + "/plot.png") +
                                 "); print(im.format, im.size[0] > 300, im.size[1] > 200)";
  ASSERT_EQ(RunCommand("/usr/bin/python3 -c " + ShellQuote(size_check) + " 2>&1", output), 0)
      << output;
  EXPECT_EQ(output, "PNG True True\n");
}

}  // namespace
}  // namespace sonotrace::test_support
