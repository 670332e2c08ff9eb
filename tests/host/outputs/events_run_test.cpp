// --events in real runs: a sound that repeats itself makes a burst of coincidences but one
// event; the records do not depend on how the input arrives (a file, a pipe in odd pieces);
// a threshold changed during the comparison counts from its turn. The JSON lines are read
// with python's json module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace sonotrace::test_support {
namespace {

constexpr char kPython[] = "/usr/bin/python3";

class EventsRunTest : public EndToEndTest {
 protected:
  void SetUp() override {
    const std::string format = "-r 6144 -c 1 -b 16 ";
    // Pattern 2 repeats itself every half second: it matches at shifted positions too.
    Sox("-n " + format + Q("p2.wav") + " synth 0.5 sine 300-1500 repeat 5 gain -6");
    Sox("-n " + format + Q("p7.wav") + " synth 3 sine 200-1800 gain -6");
    Sox("-n " + format + Q("noise.wav") + " synth 16 pinknoise gain -30");
    // Pattern 2 ending at 5.5 s; pattern 7 played 1.2 % fast (2.964 s, Likeness about 45)
    // ending at 5.46 s and 13.43 s.
    Sox(Q("p2.wav") + " " + Q("p2_at.wav") + " pad 2.5 0");
    Sox(Q("p7.wav") + " " + Q("p7_fast.wav") + " speed 1.012 rate 6144");
    Sox(Q("p7_fast.wav") + " " + Q("p7_twice.wav") + " pad 2.5 2.5 repeat 1");
    Sox("-m " + Q("noise.wav") + " " + Q("p2_at.wav") + " " + Q("rec_periodic.wav") + " trim 0 10");
    Sox("-m " + Q("noise.wav") + " " + Q("p7_twice.wav") + " " + Q("rec_twice.wav") + " trim 0 16");
    // Two copies of pattern 2 back to back, ending at 5.5 s and 8.5 s.
    Sox(Q("p2.wav") + " " + Q("p2.wav") + " " + Q("p2_pair.wav") + " pad 2.5 0");
    Sox("-m " + Q("noise.wav") + " " + Q("p2_pair.wav") + " " + Q("rec_pair.wav") + " trim 0 14");
    Sonotrace("--import-pattern=2 --from=" + Q("p2.wav"));
    Sonotrace("--import-pattern=7 --from=" + Q("p7.wav"));
  }

  std::string Q(const std::string& name) const { return ShellQuote(Path(name).string()); }

  // Each JSON line of `name` through python's json module, as the values of `keys`
  // separated by spaces; "bad" for a line that is not a JSON object. The closing "end"
  // record of a report is left out.
  std::vector<std::string> JsonRows(const std::string& name, const std::string& keys) {
    const std::string script =
        "import json, sys\n"
        "keys = sys.argv[2].split()\n"
        "for line in open(sys.argv[1]):\n"
        "    r = json.loads(line)\n"
        "    if isinstance(r, dict) and r.get('type') == 'end': continue\n"  // --report's last
        "    print(' '.join(str(r[k]) for k in keys) if isinstance(r, dict) else 'bad')\n";
    std::string output;
    EXPECT_EQ(RunCommand(std::string(kPython) + " -c " + ShellQuote(script) + " " + Q(name) + " " +
                             ShellQuote(keys),
                         output),
              0)
        << output;
    return Lines(output);
  }
};

TEST_F(EventsRunTest, ASoundThatRepeatsItselfIsOneEventAndTheRecordsDoNotDependOnTheStream) {
  const std::string options =
      " --headless --events=" + Q("events.json") + " --report=" + Q("report.json") + " /i /p2,7";
  ASSERT_EQ(Sonotrace("--input=" + Q("rec_periodic.wav") + options).exit_code, 0);
  EXPECT_EQ(ReadFile("stderr.txt"), "");
  const std::vector<std::string> coincidences = JsonRows("report.json", "pattern");
  ASSERT_GT(coincidences.size(), 1u) << "a burst of coincidences";
  for (const std::string& pattern : coincidences) EXPECT_EQ(pattern, "2");

  const std::vector<std::string> events = JsonRows(
      "events.json",
      "type pattern slot start_samples peak_samples end_samples peak_likeness peak_seconds");
  ASSERT_EQ(events.size(), 1u) << ReadFile("events.json");
  long start = 0, peak = 0, end = 0;
  int likeness = 0;
  double seconds = 0;
  char type[16] = {};
  int pattern = 0, slot = -1;
  ASSERT_EQ(std::sscanf(events[0].c_str(), "%15s %d %d %ld %ld %ld %d %lf", type, &pattern, &slot,
                        &start, &peak, &end, &likeness, &seconds),
            8)
      << events[0];
  EXPECT_STREQ(type, "event");
  EXPECT_EQ(pattern, 2);
  EXPECT_EQ(slot, 0);
  EXPECT_LE(start, peak);
  EXPECT_LE(peak, end);
  EXPECT_GE(likeness, 32);
  EXPECT_NEAR(seconds, peak / 6144.0, 0.0005);
  EXPECT_EQ((peak + 1) % kBlockSamples, 0);
  // Its Likeness reaches the cap shifted by its period before and after the copy's end
  // (5.5 s): the peak is the middle of those, the end.
  EXPECT_EQ(likeness, 54);
  EXPECT_NEAR(seconds, 5.5, 0.1);

  // The same input through a pipe, its bytes written in pieces of odd sizes with pauses:
  // the same records.
  const std::string from_file = ReadFile("events.json");
  const std::string pieces = "(head -c 10007 " + Q("rec_periodic.wav") +
                             "; sleep 0.05; tail -c +10008 " + Q("rec_periodic.wav") +
                             " | dd bs=333 status=none)";
  std::string output;
  ASSERT_EQ(RunCommand(pieces + " | " + SONOTRACE_BINARY + " --dir=" + Q("") +
                           " --input=/dev/stdin --headless --events=" + Q("piped.json") +
                           " /i /p2,7 2>&1",
                       output),
            0)
      << output;
  EXPECT_EQ(ReadFile("piped.json"), from_file);
}

TEST_F(EventsRunTest, BackToBackCopiesOfASoundAtTheCapAreTwoEvents) {
  ASSERT_EQ(Sonotrace("--input=" + Q("rec_pair.wav") + " --headless --events=" + Q("events.json") +
                      " /i /p2")
                .exit_code,
            0);
  const std::vector<std::string> events = JsonRows("events.json", "peak_seconds peak_likeness");
  ASSERT_EQ(events.size(), 2u) << ReadFile("events.json");
  EXPECT_NEAR(std::stod(events[0]), 5.5, 0.5) << events[0];
  EXPECT_NEAR(std::stod(events[1]), 8.5, 1.0) << events[1];
}

// A threshold per pattern from --event-thresholds: the listed pattern keeps its own whatever
// /t and the arrow keys do, the others follow them; with --event-exclusive the records are
// the same from a file and from a pipe.
TEST_F(EventsRunTest, APatternsOwnThresholdAndExclusiveEvents) {
  std::ofstream(Path("thresholds.csv")) << "pattern,threshold\n7,32\n";
  std::ofstream(Path("keys.txt")) << "# nothing\n";
  const std::string options = "--headless --events=" + Q("events.json") +
                              " --event-thresholds=" + Q("thresholds.csv") +
                              " --script=" + Q("keys.txt");
  const std::string dos = " /i /p2,7";
  // At /t54 pattern 7 finds both its copies with its own 32; pattern 2 only at the cap.
  ASSERT_EQ(Sonotrace(options + " --input=" + Q("rec_twice.wav") + dos + " /t54").exit_code, 0);
  EXPECT_EQ(ReadFile("stderr.txt"), "");
  const std::vector<std::string> own = JsonRows("events.json", "pattern peak_seconds");
  ASSERT_EQ(own.size(), 2u) << ReadFile("events.json");
  EXPECT_EQ(own[0].substr(0, 2), "7 ");
  EXPECT_EQ(own[1].substr(0, 2), "7 ");

  // Pattern 7 listed at 54: none of its copies, although /t is lowered to 20 by the keys.
  std::ofstream(Path("thresholds.csv")) << "pattern,threshold\n7,54\n";
  std::string keys;
  for (int press = 0; press < 12; ++press) keys += "0.5 key Down\n";
  std::ofstream(Path("keys.txt")) << keys;
  ASSERT_EQ(Sonotrace(options + " --input=" + Q("rec_twice.wav") + dos + " /t32").exit_code, 0);
  for (const std::string& row : JsonRows("events.json", "pattern")) EXPECT_EQ(row, "2");

  // Exclusive, from a file and through a pipe in odd pieces: the same records.
  std::ofstream(Path("keys.txt")) << "# nothing\n";
  const std::string exclusive = options + " --event-exclusive";
  ASSERT_EQ(Sonotrace(exclusive + " --input=" + Q("rec_periodic.wav") + dos + " /t20").exit_code,
            0);
  const std::string from_file = ReadFile("events.json");
  EXPECT_NE(from_file, "");
  std::string output;
  ASSERT_EQ(
      RunCommand("(head -c 7001 " + Q("rec_periodic.wav") + "; sleep 0.05; tail -c +7002 " +
                     Q("rec_periodic.wav") + " | dd bs=517 status=none) | " + SONOTRACE_BINARY +
                     " --dir=" + Q("") + " --input=/dev/stdin " + exclusive + dos + " /t20 2>&1",
                 output),
      0)
      << output;
  EXPECT_EQ(ReadFile("events.json"), from_file);
}

// --event-consistency: a copy of pattern 7 in noise measures close to 100, the same from a
// file and through a pipe in odd pieces; --likeness gains a column per Slot; a thresholds
// file whose minimum the copy does not reach drops its record (and turns the check on).
TEST_F(EventsRunTest, TheConsistencyOfACopyAndAMinimumThatDropsIt) {
  Sox(Q("p7.wav") + " " + Q("p7_at.wav") + " pad 2.5 0");
  Sox("-m " + Q("noise.wav") + " " + Q("p7_at.wav") + " " + Q("rec_copy.wav") + " trim 0 10");
  const std::string dos = " /i /p7,2";
  const std::string options = " --headless --events=" + Q("events.json") +
                              " --likeness=" + Q("likeness.csv") + " --event-consistency";
  ASSERT_EQ(Sonotrace("--input=" + Q("rec_copy.wav") + options + dos).exit_code, 0);
  EXPECT_EQ(ReadFile("stderr.txt"), "");
  const std::vector<std::string> events =
      JsonRows("events.json", "pattern peak_seconds peak_likeness consistency");
  ASSERT_EQ(events.size(), 1u) << ReadFile("events.json");
  int pattern = 0, likeness = 0, consistency = -1000;
  double seconds = 0;
  ASSERT_EQ(
      std::sscanf(events[0].c_str(), "%d %lf %d %d", &pattern, &seconds, &likeness, &consistency),
      4)
      << events[0];
  EXPECT_EQ(pattern, 7);
  EXPECT_NEAR(seconds, 5.5, 0.1);
  EXPECT_GE(consistency, 90);
  EXPECT_LT(consistency, 100);  // the noise costs a few bits
  const std::vector<std::string> rows = Lines(ReadFile("likeness.csv"));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], "step,position_samples,slot0,slot1,slot0:consistency,slot1:consistency");

  const std::string from_file = ReadFile("events.json");
  std::string output;
  ASSERT_EQ(RunCommand("(head -c 9001 " + Q("rec_copy.wav") + "; sleep 0.05; tail -c +9002 " +
                           Q("rec_copy.wav") + " | dd bs=419 status=none) | " + SONOTRACE_BINARY +
                           " --dir=" + Q("") + " --input=/dev/stdin --headless --events=" +
                           Q("piped.json") + " --event-consistency" + dos + " 2>&1",
                       output),
            0)
      << output;
  EXPECT_EQ(ReadFile("piped.json"), from_file);

  // A minimum above the copy's value: no record; the same file without the column: one.
  const struct {
    std::string file;
    std::size_t records;
  } cases[] = {{"pattern,threshold,consistency\n7,32,100\n", 0u},
               {"pattern,threshold,consistency\n7,32,\n", 1u},
               {"pattern,threshold\n7,32\n", 1u}};
  for (const auto& c : cases) {
    std::ofstream(Path("minimums.csv")) << c.file;
    ASSERT_EQ(Sonotrace("--input=" + Q("rec_copy.wav") + " --headless --events=" +
                        Q("events.json") + " --event-thresholds=" + Q("minimums.csv") + dos)
                  .exit_code,
              0);
    EXPECT_EQ(JsonRows("events.json", "pattern").size(), c.records) << c.file;
  }
  // Without the column the records are as they always were.
  EXPECT_EQ(ReadFile("events.json").find("consistency"), std::string::npos);
}

// A record that cannot be written ends the run as a file error, as the other reports do: its
// end record says so and the log closes with its Finish line.
TEST_F(EventsRunTest, ARecordThatCannotBeWrittenEndsTheRunAsAFileError) {
  ASSERT_EQ(Sonotrace("--input=" + Q("rec_periodic.wav") + " --headless --events=/dev/full" +
                      " --report=" + Q("report.json") + " /i /p2,7")
                .exit_code,
            0);
  EXPECT_EQ(ReadFile("stderr.txt"), "sonotrace: file error: cannot write to /dev/full\n");
  const std::string report = ReadFile("report.json");
  EXPECT_NE(report.find("\"ending\":\"file-error\""), std::string::npos) << report;
  EXPECT_NE(ReadFile("listing.lst").find("\r\nFinish at "), std::string::npos);
}

TEST_F(EventsRunTest, AThresholdChangedDuringTheComparisonCountsFromItsTurn) {
  const std::string options = "--headless --events=" + Q("events.json") +
                              " --input=" + Q("rec_twice.wav") + " --script=" + Q("keys.txt") +
                              " /i /p7";
  std::ofstream(Path("keys.txt")) << "# nothing\n";
  // At /t32 both copies are found, at /t54 neither.
  ASSERT_EQ(Sonotrace(options + " /t32").exit_code, 0);
  const std::vector<std::string> both = JsonRows("events.json", "peak_seconds");
  ASSERT_EQ(both.size(), 2u) << ReadFile("events.json");
  EXPECT_NEAR(std::stod(both[0]), 5.46, 0.1);
  EXPECT_NEAR(std::stod(both[1]), 13.43, 0.1);
  ASSERT_EQ(Sonotrace(options + " /t54").exit_code, 0);
  EXPECT_EQ(ReadFile("events.json"), "");

  // An auto-exit ends the run at the first coincidence: its event is written at the end.
  ASSERT_EQ(Sonotrace(options + " /t32 /a").exit_code, 7);
  const std::vector<std::string> first = JsonRows("events.json", "peak_seconds");
  ASSERT_EQ(first.size(), 1u) << ReadFile("events.json");
  EXPECT_LE(std::stod(first[0]), std::stod(both[0]));  // the peak of the turns seen so far

  // From 54 down to 32 with the arrow key between the copies: only the second one.
  std::string keys;
  for (int press = 0; press < 22; ++press) {
    keys += std::to_string(8.0 + press * 0.05) + " key Down\n";
  }
  std::ofstream(Path("keys.txt")) << keys;
  ASSERT_EQ(Sonotrace(options + " /t54").exit_code, 0);
  const std::vector<std::string> second = JsonRows("events.json", "peak_seconds");
  ASSERT_EQ(second.size(), 1u) << ReadFile("events.json");
  EXPECT_EQ(second[0], both[1]);
}

}  // namespace
}  // namespace sonotrace::test_support
