// tools/sonotrace-evaluate on the tiny evaluation set (two 25-second recordings and one
// without patterns): it runs, finds its own event rules equal to the program's records (with
// learned thresholds, exclusive and another window too), writes one table row per rule and
// threshold, learns thresholds, and draws a PNG that PIL reads, or says why it cannot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/test_machine.h"

namespace sonotrace::test_support {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, separator)) fields.push_back(field);
  return fields;
}

class EvaluateTool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    set_directory_ = new TempDirectory();
    std::string output;
    ASSERT_EQ(RunCommand(ShellQuote(Tools() + "make_evaluation_set.py") + " --tiny --program=" +
                             ShellQuote(SONOTRACE_BINARY) + " --out=" + ShellQuote(Set()) + " 2>&1",
                         output),
              0)
        << output;
  }
  static void TearDownTestSuite() {
    delete set_directory_;
    set_directory_ = nullptr;
  }
  static std::string Tools() { return std::string(SONOTRACE_SOURCE_DIR) + "/tools/"; }
  static std::string Set() { return (set_directory_->path() / "set").string(); }

  // The tool on the tiny set with `options` (and the environment `environment`); its exit
  // code, output in `output`.
  int Evaluate(const std::string& options, std::string& output,
               const std::string& environment = "") {
    return RunCommand(environment + ShellQuote(Tools() + "sonotrace-evaluate") +
                          " --program=" + ShellQuote(SONOTRACE_BINARY) +
                          " --library=" + ShellQuote(Set() + "/lib") +
                          " --out=" + ShellQuote(Out()) + " --jobs=2 " + options + " 2>&1",
                      output);
  }
  std::string Out() const { return (result_.path() / "result").string(); }
  std::string Recordings() const { return ShellQuote(Set()) + "/recordings/*.wav"; }
  std::string Truth() const { return " --truth=" + ShellQuote(Set() + "/truth.csv") + " "; }

  static TempDirectory* set_directory_;
  TempDirectory result_;
};

TempDirectory* EvaluateTool::set_directory_ = nullptr;

TEST_F(EvaluateTool, TablePlotAndSuggestionsOnTheTinySet) {
  std::string output;
  ASSERT_EQ(Evaluate(Truth() + Recordings(), output), 0) << output;
  EXPECT_NE(output.find("match the event rule"), std::string::npos) << output;
  EXPECT_NE(output.find("suggested threshold (coincidence rule): "), std::string::npos) << output;
  EXPECT_NE(output.find("suggested threshold (event rule): "), std::string::npos) << output;
  EXPECT_NE(output.find("suggested threshold (event-exclusive rule): "), std::string::npos)
      << output;

  std::ifstream table(Out() + "/table.csv");
  std::string line;
  ASSERT_TRUE(std::getline(table, line));
  EXPECT_EQ(line,
            "rule,threshold,copies,found,detections,duplicates,mistimed,false_alarms,hours,recall,"
            "precision,false_alarms_per_hour,f1");
  const char* const rules[] = {"coincidence", "event", "event-exclusive"};
  int rows = 0;
  while (std::getline(table, line)) {
    const std::vector<std::string> f = Split(line, ',');
    ASSERT_EQ(f.size(), 13u) << line;
    const std::string rule = f[0];
    const int threshold = std::stoi(f[1]);
    EXPECT_EQ(threshold, rows % 55) << line;
    ASSERT_LT(rows / 55, 3) << line;
    EXPECT_EQ(rule, rules[rows / 55]) << line;
    const int copies = std::stoi(f[2]), found = std::stoi(f[3]), detections = std::stoi(f[4]);
    const int duplicates = std::stoi(f[5]), mistimed = std::stoi(f[6]);
    const int false_alarms = std::stoi(f[7]);
    EXPECT_EQ(copies, 2) << line;  // one copy in each recording
    EXPECT_EQ(found + duplicates + mistimed + false_alarms, detections) << line;
    EXPECT_LE(found, copies) << line;
    if (rule != "coincidence") {
      EXPECT_EQ(duplicates, 0) << line;
    }
    ++rows;
  }
  EXPECT_EQ(rows, 3 * 55);

  const std::string size_check = "from PIL import Image; im = Image.open(" +
                                 ShellQuote(Out() + "/plot.png") +
                                 "); print(im.format, im.size[0] > 300, im.size[1] > 200)";
  ASSERT_EQ(RunCommand("/usr/bin/python3 -c " + ShellQuote(size_check) + " 2>&1", output), 0)
      << output;
  EXPECT_EQ(output, "PNG True True\n");
}

// Learning from the recordings and the one without patterns, then the program run with the
// learned file, exclusive, and another window: its records still equal the tool's rule.
TEST_F(EvaluateTool, LearnsThresholdsAndTheProgramsRecordsFollowThem) {
  const std::string learned = Out() + "-thresholds.csv";
  std::string output;
  ASSERT_EQ(Evaluate(Truth() + "--learn=" + ShellQuote(learned) + " " + Recordings() +
                         " --background " + ShellQuote(Set()) + "/background/*.wav",
                     output),
            0)
      << output;
  EXPECT_NE(output.find("learned thresholds for 8 of 8 patterns"), std::string::npos) << output;
  std::ifstream file(learned);
  std::string line;
  ASSERT_TRUE(std::getline(file, line));
  EXPECT_EQ(line, "pattern,threshold");
  int rows = 0;
  while (std::getline(file, line)) {
    const std::vector<std::string> f = Split(line, ',');
    ASSERT_EQ(f.size(), 2u) << line;
    EXPECT_EQ(std::stoi(f[0]), ++rows) << line;
    EXPECT_GE(std::stoi(f[1]), 8) << line;  // the floor
    EXPECT_LE(std::stoi(f[1]), 54) << line;
  }
  EXPECT_EQ(rows, 8);
  std::ifstream cross(Out() + "/learned.csv");
  ASSERT_TRUE(std::getline(cross, line));
  ASSERT_TRUE(std::getline(cross, line));
  EXPECT_EQ(line.rfind("event-learned,3 folds,2,", 0), 0u) << line;

  ASSERT_EQ(Evaluate(Truth() + "--thresholds=" + ShellQuote(learned) +
                         " --event-exclusive --event-window=1.5 " + Recordings(),
                     output),
            0)
      << output;
  EXPECT_NE(output.find("--event-thresholds --event-exclusive match the event rule"),
            std::string::npos)
      << output;
  // The file's own figures on both recordings, after the cross-validated ones.
  std::ifstream figures(Out() + "/learned.csv");
  std::vector<std::string> rules;
  for (std::getline(figures, line); std::getline(figures, line);) {
    rules.push_back(Split(line, ',').at(0) + " " + Split(line, ',').at(1) + " " +
                    Split(line, ',').at(2));
  }
  const std::string name = fs::path(learned).filename().string();
  EXPECT_EQ(rules, (std::vector<std::string>{
                       "event-learned 2 folds 2", "event-learned-exclusive 2 folds 2",
                       "event-file " + name + " 2", "event-file-exclusive " + name + " 2"}));
}

TEST_F(EvaluateTool, NamesWithoutExtensionsAndNoPlottingLibrary) {
  // The truth with the recordings' names cut to their stems.
  const std::string truth = Out() + "-truth.csv";
  std::string output;
  ASSERT_EQ(RunCommand("sed 's/\\.wav,/,/' " + ShellQuote(Set() + "/truth.csv") + " > " +
                           ShellQuote(truth),
                       output),
            0);
  // A matplotlib that cannot be imported, first on the module path.
  const fs::path hidden = result_.path() / "hidden" / "matplotlib";
  fs::create_directories(hidden);
  std::ofstream(hidden / "__init__.py") << "raise ImportError('hidden for the test')\n";
  ASSERT_EQ(Evaluate("--truth=" + ShellQuote(truth) + " " + Recordings(), output,
                     "PYTHONPATH=" + ShellQuote((result_.path() / "hidden").string()) + " "),
            0)
      << output;
  EXPECT_NE(output.find("sonotrace-evaluate: no plot: matplotlib is not installed (the table is "
                        "in "),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("2 recordings, "), std::string::npos) << output;
  EXPECT_TRUE(fs::exists(Out() + "/table.csv"));
  EXPECT_FALSE(fs::exists(Out() + "/plot.png"));

  // A name that is not among the recordings is still refused.
  std::ofstream(truth, std::ios::app) << "rec99,1,3.0\n";
  EXPECT_NE(Evaluate("--truth=" + ShellQuote(truth) + " " + Recordings(), output), 0);
  EXPECT_NE(output.find("the truth names recordings not given: rec99"), std::string::npos)
      << output;
}

}  // namespace
}  // namespace sonotrace::test_support
