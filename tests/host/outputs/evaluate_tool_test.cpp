// tools/sonotrace-evaluate on the tiny evaluation set (two 25-second recordings and one
// without patterns): it runs, finds its own event rules equal to the program's records (with
// learned thresholds, exclusive and another window too), writes one table row per rule and
// threshold, learns thresholds, and draws a PNG that PIL reads, or says why it cannot. Its
// reading of the views' --likeness columns, their series and the rule that joins the views'
// records, on small tables; and the tiny set of real recorded sounds with its conditions,
// counted per condition, with the views on once the program offers them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/test_machine.h"

namespace sonotrace::test_support {
namespace {

namespace fs = std::filesystem;

// An inner empty field is kept, but one after the last separator is lost, because getline finds
// nothing left to read: "a,,b" gives three fields, "a,b," gives two, and an empty line gives none.
// Callers that count fields rely on this, and one that needs an empty last column has to add
// something after it.
std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, separator)) fields.push_back(field);
  return fields;
}

// The evaluation set is built once and shared by the suite through a static pointer, while
// googletest makes a new fixture object, and with it a new result_, for each test. Tests should
// therefore read from Set() and write only under result_, or one test's files would change what
// the next one sees.
class EvaluateTool : public ::testing::Test {
 protected:
  // The directory has to exist before the command is put together, because Set() dereferences
  // set_directory_. The script's error output is joined to its normal output, so a failed build of
  // the set shows its reason in the assertion's message.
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
  // Valid only between SetUpTestSuite and TearDownTestSuite, since it dereferences the shared
  // pointer. The path is not quoted; callers add ShellQuote where it enters a command.
  static std::string Set() { return (set_directory_->path() / "set").string(); }

  // The tool on the tiny set with `options` (and the environment `environment`); its exit
  // code, output in `output`.
  int Evaluate(const std::string& options, std::string& output,
               const std::string& environment = "") {
    // Both `environment` and `options` go to the shell as they stand. The environment must be a
    // complete assignment ending in a space, such as "NAME=value ", and paths inside the options
    // must already be quoted. Error output is merged in, as the tests search `output` for the
    // tool's messages of either kind.
    return RunCommand(environment + ShellQuote(Tools() + "sonotrace-evaluate") +
                          " --program=" + ShellQuote(SONOTRACE_BINARY) +
                          " --library=" + ShellQuote(Set() + "/lib") +
                          " --out=" + ShellQuote(Out()) + " --jobs=2 " + options + " 2>&1",
                      output);
  }
  // Every run within one test gets this same --out directory, so figures of an earlier run have to
  // be read before the next one. Tests also use the path as a prefix: Out() + "-truth.csv" is a
  // file beside the directory, not in it.
  std::string Out() const { return (result_.path() / "result").string(); }
  // The quoting ends before the wildcard, so that the shell expands *.wav into the list of
  // recordings. With the whole string quoted the tool would get a literal asterisk.
  std::string Recordings() const { return ShellQuote(Set()) + "/recordings/*.wav"; }
  // The spaces at both ends let callers join this to other options without adding separators.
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
  // Counts the rows below the header and also predicts their content: the table holds 55
  // thresholds, 0 to 54, for one rule after another. Row 57, for example, must be threshold 57 %
  // 55 = 2 of rule 57 / 55 = 1, "event".
  int rows = 0;
  while (std::getline(table, line)) {
    const std::vector<std::string> f = Split(line, ',');
    ASSERT_EQ(f.size(), 13u) << line;
    const std::string rule = f[0];
    const int threshold = std::stoi(f[1]);
    EXPECT_EQ(threshold, rows % 55) << line;
    // This has to stay an ASSERT ahead of the lookup: a 166th row would give index 165 / 55 = 3,
    // one past the end of `rules`.
    ASSERT_LT(rows / 55, 3) << line;
    EXPECT_EQ(rule, rules[rows / 55]) << line;
    const int copies = std::stoi(f[2]), found = std::stoi(f[3]), detections = std::stoi(f[4]);
    const int duplicates = std::stoi(f[5]), mistimed = std::stoi(f[6]);
    const int false_alarms = std::stoi(f[7]);
    EXPECT_EQ(copies, 2) << line;  // one copy in each recording
    // The four outcomes divide the detections between them, so each detection is counted once and
    // in one column only. A copy found with one extra detection nearby, for instance, is found 1
    // and duplicates 1 out of detections 2.
    EXPECT_EQ(found + duplicates + mistimed + false_alarms, detections) << line;
    EXPECT_LE(found, copies) << line;
    // Only the two event rules must report a copy at most once; the coincidence rule's rows may
    // hold duplicates and are left out of this check.
    if (rule != "coincidence") {
      EXPECT_EQ(duplicates, 0) << line;
    }
    ++rows;
  }
  EXPECT_EQ(rows, 3 * 55);

  // Each pattern's figures, at the default threshold and learned, add up to the row of
  // their rule in the table and in the cross-validation's figures.
  std::ifstream per_pattern(Out() + "/patterns.csv");
  ASSERT_TRUE(std::getline(per_pattern, line));
  EXPECT_EQ(line,
            "rule,threshold,pattern,copies,found,detections,duplicates,mistimed,false_alarms,"
            "recall,precision,f1");
  // copies, found, detections by rule and threshold
  std::map<std::string, std::array<int, 3>> sums;
  std::set<std::string> patterns_of_event_rule;
  while (std::getline(per_pattern, line)) {
    const std::vector<std::string> f = Split(line, ',');
    ASSERT_EQ(f.size(), 12u) << line;
    // The key joins rule and threshold, as in "event 32", and the first use of a key starts its
    // three sums at zero. Columns 3 to 5 of this file are copies, found and detections, the same
    // figures that stand in columns 2 to 4 of the two files of totals, which have no pattern
    // column.
    auto& sum = sums[f[0] + " " + f[1]];
    for (int i = 0; i < 3; ++i) sum[i] += std::stoi(f[3 + i]);
    if (f[0] == "event") patterns_of_event_rule.insert(f[2]);
  }
  // The set has only two copies in all, so at least six of these eight patterns have none. They
  // must still have rows, because their false detections belong to the rule's total.
  EXPECT_EQ(patterns_of_event_rule.size(), 8u);
  std::set<std::string> matched;
  for (const std::string name : {"/table.csv", "/learned.csv"}) {
    std::ifstream totals(Out() + name);
    // The loop's first getline discards the header. A file that cannot be opened gives no rows and
    // no failure here; the comparison of `matched` with `sums` after the loops catches that.
    for (std::getline(totals, line); std::getline(totals, line);) {
      const std::vector<std::string> f = Split(line, ',');
      // Of table.csv only the rows at threshold 32 have a counterpart per pattern, whereas the
      // rows of learned.csv are compared whatever their threshold column says, since it can hold
      // text such as "3 folds".
      if (f[0] == "coincidence" || (name == std::string("/table.csv") && f[1] != "32")) continue;
      const std::string key = f[0] + " " + f[1];
      // Looked up with count() first because operator[] would insert a row of zeros for an unknown
      // key, which would hide the missing sum and also change sums.size(), compared below.
      ASSERT_TRUE(sums.count(key)) << line;
      EXPECT_EQ(sums[key], (std::array<int, 3>{std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4])}))
          << line;
      matched.insert(key);
    }
  }
  // The loops show that each total has its sums; this shows the reverse. Since `matched` holds
  // only keys found in `sums`, equal sizes mean that no rule and threshold in patterns.csv lacks a
  // total.
  EXPECT_EQ(matched.size(), sums.size());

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
    // Incremented inside the comparison, so the patterns must be numbered 1, 2, 3 and so on
    // without a gap, and the count after the loop is also the last pattern's number.
    EXPECT_EQ(std::stoi(f[0]), ++rows) << line;
    EXPECT_GE(std::stoi(f[1]), 8) << line;  // the floor
    // 54 is the highest threshold in the tool's table, whose 55 rows for each rule start at 0.
    EXPECT_LE(std::stoi(f[1]), 54) << line;
  }
  EXPECT_EQ(rows, 8);
  std::ifstream cross(Out() + "/learned.csv");
  ASSERT_TRUE(std::getline(cross, line));
  ASSERT_TRUE(std::getline(cross, line));
  // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
  // figures after it open. The folds count the recording without patterns too: two recordings and
  // one background make 3 here, and the later run without --background reports 2.
  EXPECT_EQ(line.rfind("event-learned,3 folds,2,", 0), 0u) << line;

  ASSERT_EQ(Evaluate(Truth() + "--thresholds=" + ShellQuote(learned) +
                         " --event-exclusive --event-window=1.5 " + Recordings(),
                     output),
            0)
      << output;
  // The message lists the program's options that were in force during the comparison, so finding
  // this exact wording shows that the learned file and the exclusive rule were both used, not just
  // that some comparison succeeded.
  EXPECT_NE(output.find("--event-thresholds --event-exclusive match the event rule"),
            std::string::npos)
      << output;
  // The file's own figures on both recordings, after the cross-validated ones.
  std::ifstream figures(Out() + "/learned.csv");
  std::vector<std::string> rules;
  for (std::getline(figures, line); std::getline(figures, line);) {
    // Joins rule, threshold and copies, enough to pin which rows exist and in what order without
    // fixing their scores. Using at() turns a row that is too short into an exception that
    // googletest reports, where operator[] would read past the vector's end.
    rules.push_back(Split(line, ',').at(0) + " " + Split(line, ',').at(1) + " " +
                    Split(line, ',').at(2));
  }
  // The rows for a given file carry its bare name in the threshold column, so the directories have
  // to be removed before comparing.
  const std::string name = fs::path(learned).filename().string();
  EXPECT_EQ(rules, (std::vector<std::string>{
                       "event-learned 2 folds 2", "event-learned-exclusive 2 folds 2",
                       "event-file " + name + " 2", "event-file-exclusive " + name + " 2"}));
}

// The events' consistency: learned minimums in the thresholds file's last column, and the
// program with that file (which turns its check on) drops what the tool's rule drops, in
// every view; the same file without the column makes more records.
TEST_F(EvaluateTool, LearnsMinimumConsistencyAndTheProgramDropsWhatTheRuleDrops) {
  const std::string learned = Out() + "-minimums.csv";
  std::string output;
  ASSERT_EQ(Evaluate(Truth() + "--event-consistency --learn=" + ShellQuote(learned) + " " +
                         Recordings() + " --background " + ShellQuote(Set()) + "/background/*.wav",
                     output),
            0)
      << output;
  EXPECT_NE(output.find("--event-consistency match the event rule"), std::string::npos) << output;
  EXPECT_NE(output.find("learned minimum consistency for "), std::string::npos) << output;
  std::ifstream file(learned);
  std::string line;
  ASSERT_TRUE(std::getline(file, line));
  EXPECT_EQ(line, "pattern,threshold,consistency");
  int minimums = 0;
  while (std::getline(file, line)) {
    // A pattern without a minimum has a line such as "7,40,", which Split alone would cut to two
    // fields. With ",." added it becomes "7,40,,." and gives "7", "40", "" and ".", so four fields
    // are expected whether or not the third is empty.
    const std::vector<std::string> f = Split(line + ",.", ',');  // keeps an empty last field
    ASSERT_EQ(f.size(), 4u) << line;
    if (f[2].empty()) continue;
    ++minimums;
    EXPECT_GE(std::stoi(f[2]), -90) << line;  // the highest false record's value + 10
    EXPECT_LE(std::stoi(f[2]), 100) << line;
  }
  // With no minimum in the file, the two versions compared below would hold the same rules, and
  // the strict comparison of their record counts could not succeed.
  ASSERT_GT(minimums, 0) << "the tiny set has a false record to learn from";

  // The number of records the program made, from the tool's summary line.
  const auto records = [](const std::string& text) {
    const std::size_t at = text.find("the program's ");
    // The searched text is 14 characters long, its last space included, so the number starts at at
    // + 14; stoi stops at the first character that is not a digit. The result is -1 when the
    // summary line is absent.
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + 14));
  };
  const std::string without = Out() + "-without.csv";
  // The sed expression removes the last comma and what follows it from each line, so "7,40,12"
  // becomes "7,40" and the header loses its consistency column. The thresholds stay the same,
  // which leaves the minimums as the only difference between the two runs.
  ASSERT_EQ(
      RunCommand("sed 's/,[^,]*$//' " + ShellQuote(learned) + " > " + ShellQuote(without), output),
      0);
  // The first round gives no view option and the second adds two views, each with both files. The
  // option's text ends in a space because it is joined directly to the next one.
  for (const std::string views : {"", "--event-view=masked,signed "}) {
    ASSERT_EQ(
        Evaluate(Truth() + views + "--thresholds=" + ShellQuote(learned) + " " + Recordings() +
                     " --background " + ShellQuote(Set()) + "/background/*.wav",
                 output),
        0)
        << output;
    EXPECT_NE(output.find("match the event rule"), std::string::npos) << output;
    // Taken before the second run puts its own text in `output`.
    const int checked = records(output);
    ASSERT_EQ(
        Evaluate(Truth() + views + "--thresholds=" + ShellQuote(without) + " " + Recordings() +
                     " --background " + ShellQuote(Set()) + "/background/*.wav",
                 output),
        0)
        << output;
    // Strictly more, not just as many: the minimums must have removed at least one record, or the
    // check could be doing nothing while both runs still agree with the rule.
    EXPECT_GT(records(output), checked) << views << output;
  }
}

TEST_F(EvaluateTool, NamesWithoutExtensionsAndNoPlottingLibrary) {
  // The truth with the recordings' names cut to their stems.
  const std::string truth = Out() + "-truth.csv";
  std::string output;
  // Turns a row such as "x.wav,1,3.0" into "x,1,3.0". The pattern includes the comma, so only an
  // extension at the end of a field is cut, and the header, which has none, passes unchanged.
  ASSERT_EQ(RunCommand("sed 's/\\.wav,/,/' " + ShellQuote(Set() + "/truth.csv") + " > " +
                           ShellQuote(truth),
                       output),
            0);
  // A matplotlib that cannot be imported, first on the module path.
  const fs::path hidden = result_.path() / "hidden" / "matplotlib";
  fs::create_directories(hidden);
  // The stream is a temporary, so it is destroyed, and the file flushed and closed, at the end of
  // this statement, before the tool starts. Python searches PYTHONPATH ahead of the installed
  // packages, so this package is found first and its ImportError looks like a missing library even
  // where matplotlib is installed.
  std::ofstream(hidden / "__init__.py") << "raise ImportError('hidden for the test')\n";
  // Exit code 0 is part of what is tested: a plot that cannot be drawn costs only the plot, and
  // the table is still written.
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
  // The stems that were accepted above are still in the file and only the rec99 row is new, so the
  // refusal can be put down to that row alone.
  EXPECT_NE(Evaluate("--truth=" + ShellQuote(truth) + " " + Recordings(), output), 0);
  EXPECT_NE(output.find("the truth names recordings not given: rec99"), std::string::npos)
      << output;
}

// The tool's own functions on small synthetic tables, loaded as a module: each case that
// fails prints a line; the check ends with "ok".
constexpr const char* kViewChecks = R"py(
import os, sys, tempfile, types
tool = types.ModuleType("evaluate")
tool.__file__ = sys.argv[1]
sys.modules["evaluate"] = tool
with open(sys.argv[1], encoding="utf-8") as source:
    exec(compile(source.read(), sys.argv[1], "exec"), tool.__dict__)
failed = []

def check(name, got, want):
    if got != want:
        failed.append("%s: got %r, want %r" % (name, got, want))

# The columns by name; anything else is refused, not read as another Slot.
base = ["step", "position_samples", "slot0", "slot1"]
slots, channels = tool.parse_columns(base + ["slot0:specified@0.98", "slot0:masked@1",
                                             "slot1:signed@1.02"])
check("columns", (slots, channels), ([2, 3], [(4, 0, "specified", 0.98), (5, 0, "masked", 1.0),
                                             (6, 1, "signed", 1.02)]))
for header in (["step", "slot0"], base + ["slotA"], base + ["slot0:loud@1"],
               base + ["slot0:masked"], base + ["slot0:masked@fast"], base + ["slot2:masked@1"],
               ["step", "position_samples", "slot0", "slot0:masked@1", "slot1"],
               ["step", "position_samples", "slot1"]):
    try:
        tool.parse_columns(header)
        failed.append("header %s was read" % ",".join(header))
    except ValueError:
        pass

# The Slots' consistency columns come last and are read only when asked for.
consistency_columns = []
slots, channels = tool.parse_columns(base + ["slot0:masked@1", "slot0:consistency",
                                             "slot1:consistency"], consistency_columns)
check("consistency columns", (slots, channels, consistency_columns),
      ([2, 3], [(4, 0, "masked", 1.0)], [(5, 0), (6, 1)]))
for header, asked in ((base + ["slot0:consistency"], None),
                      (base + ["slot2:consistency"], [])):
    try:
        tool.parse_columns(header, asked)
        failed.append("header %s was read" % ",".join(header))
    except ValueError:
        pass

# A record's consistency is read three turns after its peak (the last turn when the series
# ends sooner); one below the minimum is not made and does not bound the next one's start.
positions = [256 * (t + 1) - 1 for t in range(19)]
likeness = [10, 33, 35, 40, 34, 10, 33, 10, 34, 45, 36, 10, 10, 10, 10, 10, 10, 10, 10]
consistency = [t for t in range(19)]
consistency[6], consistency[12] = 10, 50
at = lambda *turns: tuple(positions[t] for t in turns)
for minimum, want in ((None, [at(1, 3, 6) + (40, 10), at(8, 9, 10) + (45, 50)]),
                      (10, [at(1, 3, 6) + (40, 10), at(8, 9, 10) + (45, 50)]),
                      (11, [at(6, 9, 10) + (45, 50)]), (51, [])):
    check("consistency minimum %s" % minimum,
          tool.events(positions, likeness, [32] * 19, 4 * 256, consistency=consistency,
                      minimum=minimum), want)
check("consistency at the end", tool.events(positions[:4], [10, 40, 35, 20], [32] * 4, 1024,
                                            consistency=[0, 1, 2, 3]),
      [at(1, 1, 2) + (40, 3)])
check("no consistency", tool.events(positions[:4], [10, 40, 35, 20], [32] * 4, 1024),
      [at(1, 1, 2) + (40, None)])

# A view's series is the maximum over its speeds, the specified one's includes the program's
# own column; the speed of a peak is the first in channel order that holds it.
with tempfile.TemporaryDirectory() as work:
    path = os.path.join(work, "likeness.csv")
    with open(path, "w") as out:
        out.write("step,position_samples,slot0,slot0:specified@0.98,slot0:specified@1.02,"
                  "slot0:masked@1,slot0:masked@0.98\n"
                  "1,256,10,12,3,40,40\n2,512,30,5,30,41,7\n3,768,2,2,9,0,44\n")
    positions, series, views = tool.read_likeness(path, [7])
check("positions", positions, [256, 512, 768])
check("program's series", series[7], [10, 30, 2])
check("specified speeds", [s for s, _ in views[7]["specified"]], [1.0, 0.98, 1.02])
check("specified series", tool.view_series(views[7]["specified"]), [12, 30, 9])
check("masked series", tool.view_series(views[7]["masked"]), [40, 41, 44])
check("peak speeds", [tool.peak_speed(views[7]["specified"], t) for t in range(3)],
      [0.98, 1.0, 1.02])
check("tie of speeds", tool.peak_speed(views[7]["masked"], 0), 1.0)

# Joining the views' records (view index, peak, margin), window 10: the best margin first,
# ties to the earlier view and then the earlier peak; greedy, not a chain.
for name, records, kept in (
        ("higher margin", [(0, 100, 2), (1, 105, 6)], [(1, 105, 6)]),
        ("tie: earlier view", [(2, 100, 4), (1, 103, 4), (0, 106, 4)], [(0, 106, 4)]),
        ("tie: earlier peak", [(1, 104, 4), (1, 100, 4)], [(1, 100, 4)]),
        ("window inclusive", [(0, 100, 5), (1, 110, 3)], [(0, 100, 5)]),
        ("apart", [(0, 100, 5), (1, 111, 3)], [(0, 100, 5), (1, 111, 3)]),
        ("greedy", [(0, 0, 5), (1, 8, 3), (2, 16, 4)], [(0, 0, 5), (2, 16, 4)]),
        ("same view too", [(1, 0, 1), (1, 9, 2)], [(1, 9, 2)])):
    check("merge " + name, tool.merge_views(records, 10), kept)

# Counting per condition: a copy for its own, a detection for the copy it concerns, a false
# alarm for the nearest copy's condition, or `background` where there are none.
truth = {("a.wav", 1): [0.0], ("a.wav", 2): [20.0], ("b.wav", 1): [4.0]}
conditions = {("a.wav", 1): ["room:small"], ("a.wav", 2): ["room:large"],
              ("b.wav", 1): ["speed:1.02"]}
tally = tool.ConditionTally(truth, conditions)
for recording, pattern, times in (("a.wav", 1, [3.0, 3.5, 22.5]), ("a.wav", 2, []),
                                  ("b.wav", 1, [2.5]), ("q.wav", 1, [5.0])):
    copies = tool.copies_of(truth, recording, pattern)
    tally.add(recording, pattern, tool.score_outcomes(times, copies, 2.0, 2.0))
rows = {r["condition"]: (r["copies"], r["found"], r["detections"], r["duplicates"],
                         r["mistimed"], r["false_alarms"]) for r in tally.rows("event", 32)}
check("conditions", rows, {"room:small": (1, 1, 2, 1, 0, 0), "room:large": (1, 0, 1, 0, 0, 1),
                           "speed:1.02": (1, 0, 1, 0, 1, 0), "background": (0, 0, 1, 0, 0, 1),
                           "room": (2, 1, 3, 1, 0, 1)})
print("\n".join(failed) if failed else "ok")
)py";

// The tool's file name has no .py ending and holds a hyphen, so an import statement cannot name
// it; the script instead compiles its source into a module object made by hand. With -c,
// sys.argv[0] is "-c" and the tool's path arrives as sys.argv[1].
TEST(EvaluateToolViews, ColumnsSeriesJoiningAndConditionsOnSmallTables) {
  const std::string python = FindPython();
  ASSERT_FALSE(python.empty());
  std::string output;
  ASSERT_EQ(
      RunCommand(ShellQuote(python) + " -c " + ShellQuote(kViewChecks) + " " +
                     ShellQuote(std::string(SONOTRACE_SOURCE_DIR) + "/tools/sonotrace-evaluate") +
                     " 2>&1",
                 output),
      0)
      << output;
  // This comparison gives the verdict on the checks. The script collects mismatches and prints
  // them but still exits with 0, so the exit code above only catches an exception, such as a
  // function that no longer exists. Because error output is merged in, a warning from Python would
  // fail it as well.
  EXPECT_EQ(output, "ok\n");
}

// The set of real recorded sounds, tiny: the reference and speed 1.02, three copies each, and
// a recording without patterns, from the packaged sounds tools/setup.sh installs.
class RealEvaluationSet : public ::testing::Test {
 protected:
  // Works as in the other fixture: one set for the whole suite, held by a static pointer that
  // Set() needs, and a separate result_ for each test.
  static void SetUpTestSuite() {
    set_directory_ = new TempDirectory();
    std::string output;
    ASSERT_EQ(RunCommand(ShellQuote(Tools() + "make_real_evaluation_set.py") +
                             " --tiny --program=" + ShellQuote(SONOTRACE_BINARY) +
                             " --out=" + ShellQuote(Set()) + " 2>&1",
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

  // Truth, recordings and background are fixed here, so callers pass only what varies. The options
  // go before the file lists, because the names that follow --background are taken as background
  // recordings.
  int Evaluate(const std::string& options, std::string& output) {
    return RunCommand(
        ShellQuote(Tools() + "sonotrace-evaluate") + " --program=" + ShellQuote(SONOTRACE_BINARY) +
            " --library=" + ShellQuote(Set() + "/lib") +
            " --truth=" + ShellQuote(Set() + "/truth.csv") + " --out=" + ShellQuote(Out()) +
            " --jobs=2 " + options + " " + ShellQuote(Set()) + "/recordings/*.wav --background " +
            ShellQuote(Set()) + "/background/*.wav 2>&1",
        output);
  }
  std::string Out() const { return (result_.path() / "result").string(); }
  // The rows of a CSV the tool wrote, each as its fields.
  std::vector<std::vector<std::string>> Rows(const std::string& name) const {
    // The header is row 0. A file that does not exist gives an empty result instead of an error,
    // so callers check for rows before they index into them.
    std::ifstream in(Out() + "/" + name);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) rows.push_back(Split(line, ','));
    return rows;
  }

  static TempDirectory* set_directory_;
  TempDirectory result_;
};

TempDirectory* RealEvaluationSet::set_directory_ = nullptr;

// The recordings as sox reads them, and the truth's copies inside them, each with its
// condition; then the tool's counts per condition add up to its overall ones.
TEST_F(RealEvaluationSet, RecordingsTruthAndCountsPerCondition) {
  std::string output;
  const std::string first = ShellQuote(Set() + "/recordings/real01.wav");
  // soxi prints one value for each call, so the order of the letters fixes the order of the lines:
  // sample rate, channels, bits per sample, then length in seconds. Split adds no empty field for
  // the final newline, hence exactly four.
  ASSERT_EQ(RunCommand("for o in r c b D; do soxi -$o " + first + "; done 2>&1", output), 0)
      << output;
  const std::vector<std::string> info = Split(output, '\n');
  ASSERT_EQ(info.size(), 4u) << output;
  EXPECT_EQ(info[0], "6144");
  EXPECT_EQ(info[1], "1");
  EXPECT_EQ(info[2], "16");
  const double length_s = std::stod(info[3]);

  std::ifstream truth(Set() + "/truth.csv");
  std::string line;
  ASSERT_TRUE(std::getline(truth, line));
  EXPECT_EQ(line, "recording,pattern,start_s,condition");
  std::vector<std::string> conditions;
  while (std::getline(truth, line)) {
    const std::vector<std::string> f = Split(line, ',');
    ASSERT_EQ(f.size(), 4u) << line;
    // Only this recording's length was read above, so only its copies can be checked against it. A
    // copy that starts at 10.0 s needs a recording of at least 13.0 s.
    if (f[0] == "real01.wav") {
      EXPECT_GE(std::stod(f[2]), 0.0) << line;
      EXPECT_LE(std::stod(f[2]) + 3.0, length_s) << line;
    }
    conditions.push_back(f[3]);
  }
  EXPECT_EQ(conditions, (std::vector<std::string>{"reference", "reference", "reference",
                                                  "speed:1.02", "speed:1.02", "speed:1.02"}));

  ASSERT_EQ(Evaluate("", output), 0) << output;
  EXPECT_NE(output.find("recall/precision per condition"), std::string::npos) << output;
  const auto table = Rows("table.csv");
  const auto rows = Rows("conditions.csv");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0][0] + "," + rows[0][1] + "," + rows[0][2] + "," + rows[0][3] + "," + rows[0][4],
            "rule,threshold,condition,copies,found");
  // At the default threshold the conditions' found copies and detections sum to the table's.
  for (const std::string& rule : std::vector<std::string>{"event", "event-exclusive"}) {
    int copies = 0, found = 0, detections = 0;
    for (const auto& row : rows) {
      // Summing all conditions counts each copy once only because this set has a single speed.
      // Where a condition has several values, as room:small and room:large in the small tables'
      // check, the tally adds a row "room" with their sum, and such a row would be counted again
      // here. Rows without copies still matter, since their false alarms are among the detections.
      if (row[0] == rule && row[1] == "32") {
        copies += std::stoi(row[3]);
        found += std::stoi(row[4]);
        detections += std::stoi(row[5]);
      }
    }
    const auto total = std::find_if(table.begin(), table.end(), [&](const auto& row) {
      return row[0] == rule && row[1] == "32";
    });
    // Guards the dereferences that follow; without the row, `total` would be the end iterator.
    ASSERT_NE(total, table.end()) << rule;
    EXPECT_EQ(copies, 6) << rule;
    EXPECT_EQ(copies, std::stoi((*total)[2])) << rule;
    EXPECT_EQ(found, std::stoi((*total)[3])) << rule;
    EXPECT_EQ(detections, std::stoi((*total)[4])) << rule;
  }
  EXPECT_EQ(Rows("copies.csv").size(), 7u);  // a header and the six copies
}

// A packaged sound that is missing stops the set's script with its path and its package.
TEST_F(RealEvaluationSet, AMissingSoundNamesItsPackage) {
  std::string output;
  // With -c, Python puts the current directory on its module path, so the cd is what lets it
  // import the script as a module. -B keeps it from writing a __pycache__ directory into the
  // source tree. Calling require() directly tests the message without removing an installed sound.
  EXPECT_NE(RunCommand("cd " + ShellQuote(Tools()) + " && /usr/bin/python3 -B -c " +
                           ShellQuote("import make_real_evaluation_set as s; "
                                      "s.require(s.PROMPTS + 'no-such-prompt.wav')") +
                           " 2>&1",
                       output),
            0);
  EXPECT_NE(output.find("no-such-prompt.wav is missing: install the Debian package "
                        "asterisk-core-sounds-en-wav"),
            std::string::npos)
      << output;
}

// With the views on, the program's records equal the tool's rule in every view and joined,
// and the learned file holds a threshold per pattern and view. Runs once the program offers
// the views.
TEST_F(RealEvaluationSet, ViewsAndSpeedsFollowTheProgramsRecords) {
  std::string help;
  // The exit code is ignored on purpose: only the help text decides whether the test runs.
  RunCommand(ShellQuote(SONOTRACE_BINARY) + " --help 2>&1", help);
  if (help.find("--event-view") == std::string::npos) {
    GTEST_SKIP() << "this build of the program has no --event-view yet";
  }
  std::string output;
  const std::string learned = Out() + "-views.csv";
  ASSERT_EQ(
      Evaluate("--event-view=masked,signed --event-speeds=0.98,1.02 --learn=" + ShellQuote(learned),
               output),
      0)
      << output;
  EXPECT_NE(output.find("--event-view --event-speeds match the event rule"), std::string::npos)
      << output;
  std::vector<std::string> rules;
  for (const auto& row : Rows("conditions.csv")) {
    // Each rule has one row for this condition at this threshold, so the filter gives every rule
    // once, in the file's order. Turning on the views keeps the two plain rules and adds one rule
    // for each view and one for the views joined.
    if (row[1] == "32" && row[2] == "reference") rules.push_back(row[0]);
  }
  EXPECT_EQ(rules, (std::vector<std::string>{"event", "event-exclusive", "event:specified",
                                             "event:masked", "event:signed", "event:combined"}));
  std::ifstream file(learned);
  std::string line;
  ASSERT_TRUE(std::getline(file, line));
  EXPECT_EQ(line, "pattern,view,threshold");
  const char* const kViews[] = {"specified", "masked", "signed"};
  int rows = 0;
  while (std::getline(file, line)) {
    const std::vector<std::string> f = Split(line, ',');
    ASSERT_EQ(f.size(), 3u) << line;
    // The rows go pattern by pattern with the three views in a fixed order, so row 4 must be
    // kViews[4 % 3], "masked" of the second pattern. The total below then stands for 12 patterns
    // with three thresholds each, 36 rows.
    EXPECT_EQ(f[1], kViews[rows % 3]) << line;
    ++rows;
  }
  EXPECT_EQ(rows, 12 * 3);

  // The learned file given back to the program, and speeds alone (one view, nothing joined).
  ASSERT_EQ(
      Evaluate("--event-speeds=0.99,1.01 --event-exclusive --thresholds=" + ShellQuote(learned),
               output),
      0)
      << output;
  // The wording has no --event-view between the options, which shows that this run compared the
  // specified view alone, although the file it was given also holds thresholds for the masked and
  // signed views.
  EXPECT_NE(output.find("--event-thresholds --event-exclusive --event-speeds match the event "
                        "rule"),
            std::string::npos)
      << output;
}

}  // namespace
}  // namespace sonotrace::test_support
