// Which sounds the import takes as patterns, as the README tells it: a steady hum is taken
// (down to about -40 dB), a faded chime and a synthesised sentence are refused for their
// digital silence with advice to use --floor, and with --floor=-50 they are stored and the
// stored chime is recognised in a recording; a floor over nothing but silence is refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/child_process.h"
#include "support/json_records.h"

namespace sonotrace::test_support {
namespace {

class PatternAcceptanceTest : public EndToEndTest {
 protected:
  std::string Q(const std::string& name) const { return ShellQuote(Path(name).string()); }

  // Imports `file` as pattern 1 (replacing it); true when stored.
  bool Import(const std::string& file, const std::string& more = "") {
    const ProgramResult run =
        Sonotrace("--import-pattern=1 --replace --from=" + Q(file) + " " + more);
    return run.output.rfind("pattern 001 stored", 0) == 0;
  }

  static constexpr char kFormat[] = "-r 6144 -c 1 -b 16 ";
};

TEST_F(PatternAcceptanceTest, AHumIsTakenUntilItIsTooFaintForTheSamplesSteps) {
  struct Case {
    const char* gain;
    bool stored;
  };
  for (const Case& c :
       {Case{"-3", true}, Case{"-20", true}, Case{"-40", true}, Case{"-60", false}}) {
    SCOPED_TRACE(c.gain);
    Sox(std::string("-n ") + kFormat + Q("hum.wav") + " synth 3 sine 50 gain " + c.gain);
    EXPECT_EQ(Import("hum.wav"), c.stored) << ReadFile("stderr.txt");
  }
}

TEST_F(PatternAcceptanceTest, AFadedChimeIsRefusedForItsSilenceAndTakenWithAFloor) {
  // Two notes, each fading out, with exact zeros after them: what a doorbell's recording
  // cut from a clean source looks like.
  Sox(std::string("-n ") + kFormat + Q("n1.wav") +
      " synth 0.6 sine 660 fade q 0.01 0.6 0.55 pad 0 0.4");
  Sox(std::string("-n ") + kFormat + Q("n2.wav") +
      " synth 0.8 sine 523 fade q 0.01 0.8 0.75 pad 0 1.2");
  Sox(Q("n1.wav") + " " + Q("n2.wav") + " " + Q("chime.wav"));
  EXPECT_FALSE(Import("chime.wav"));
  const std::string said = ReadFile("stderr.txt");
  EXPECT_NE(said.find("digital silence"), std::string::npos) << said;
  EXPECT_NE(said.find("--floor=-50"), std::string::npos) << said;

  ASSERT_TRUE(Import("chime.wav", "--floor=-50")) << ReadFile("stderr.txt");
  // The stored chime is found where it rings in a room's noise (4 s to 7 s).
  Sox(std::string("-n ") + kFormat + Q("room.wav") + " synth 10 pinknoise gain -45");
  Sox(Q("chime.wav") + " " + Q("chime_at.wav") + " pad 4 0");
  Sox("-m " + Q("room.wav") + " " + Q("chime_at.wav") + " " + Q("rec.wav") + " trim 0 10");
  Sonotrace("--input=" + Q("rec.wav") + " --headless --report=" + Q("found.json") + " /i /p1");
  bool found = false;
  for (const std::string& line : ReadJsonRecords(Path("found.json"))) {
    const nlohmann::json record = nlohmann::json::parse(line);
    if (record["type"] != "coincidence") continue;
    EXPECT_GT(record["position_seconds"].get<double>(), 5.5);
    EXPECT_LT(record["position_seconds"].get<double>(), 7.5);
    found = true;
  }
  EXPECT_TRUE(found);

  // A floor that is all there is: noise alone would be taken, and match nothing.
  Sox(std::string("-n ") + kFormat + Q("silence.wav") + " trim 0 3");
  EXPECT_FALSE(Import("silence.wav", "--floor=-50"));
  EXPECT_NE(ReadFile("stderr.txt").find("no sound louder than the floor"), std::string::npos);
}

TEST_F(PatternAcceptanceTest, ASynthesisedSentenceIsRefusedAndTakenWithAFloor) {
  if (!OnPath("espeak-ng")) GTEST_SKIP() << "espeak-ng is not installed";
  std::string output;
  ASSERT_EQ(RunCommand("espeak-ng -w " + Q("speech.wav") +
                           " 'Somebody is at the front door. Please open the door.' 2>&1",
                       output),
            0)
      << output;
  EXPECT_FALSE(Import("speech.wav"));
  EXPECT_NE(ReadFile("stderr.txt").find("--floor=-50"), std::string::npos);
  EXPECT_TRUE(Import("speech.wav", "--floor=-50")) << ReadFile("stderr.txt");
}

}  // namespace
}  // namespace sonotrace::test_support
