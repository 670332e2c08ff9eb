// The commands as a user runs them: the built program, headless, on a recording file, driven
// by a script through the main menu (the voice test ended with Space, the focus moved with
// the arrows from the PLAY cell of the first row, Enter). The files it leaves behind are
// read by sox and python.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "screens/commands/command_machine.h"
#include "e2e/e2e_fixture.h"
#include "support/audio_files.h"
#include "support/memory_audio.h"

namespace sonotrace::test_support {
namespace {

constexpr char kClock[] = "--clock=2024-09-25T10:02:00";
constexpr char kEndVoiceTest[] = "0.5 key Space\n";
constexpr char kLeave[] = "9 key Esc\n9.3 key Enter\n";

class UserCommandsTest : public EndToEndTest {
 protected:
  std::string Q(const std::string& name) const { return ShellQuote(Path(name).string()); }

  // Ten seconds in which every sample value comes once: a stretch of it tells where it was
  // taken from.
  void WriteRampInput() {
    WriteWav16(Path("ramp.wav").string(), kRateHz, 1, Ramp16(10 * kRateHz, 1));
  }
  ProgramResult RunScript(const std::string& input, const std::string& script,
                          const std::string& options = "") {
    std::ofstream(Path("script.txt")) << kEndVoiceTest << script << kLeave;
    return Sonotrace("--input=" + Q(input) + " --headless " + kClock +
                     " --script=" + Q("script.txt") + " " + options);
  }
  // Where the samples of pattern `file` start in the ramp; -1 when they are not one stretch
  // of it.
  long RampOffset(const std::string& file) {
    const std::vector<int16_t> stored = SoxSamples(file);
    EXPECT_EQ(static_cast<std::size_t>(kPatternSamples), stored.size());
    if (stored.empty()) return -1;
    const long first = stored[0] + 32768L;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      if (stored[i] + 32768L != first + static_cast<long>(i)) return -1;
    }
    return first;
  }
};

TEST_F(UserCommandsTest, RecordStoresTheInputFromThe128thSampleOfTheTransfer) {
  WriteRampInput();
  // RECORD of row 1 (two cells left of PLAY) at 2.5 s.
  const ProgramResult run = RunScript("ramp.wav", "2 key Left\n2.2 key Left\n2.5 key Enter\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  ASSERT_TRUE(std::filesystem::exists(Path("patterns/patt001.wav")));
  const std::string soxi = ReadFile("stderr.txt");
  // One stretch of the input, from 128 samples after the point the recording started. The
  // input is read only while the card captures, not during the voice test (ended at 0.5 s):
  // the key at 2.5 s comes about 2 s into the file, within a monitor block.
  const long offset = RampOffset("patterns/patt001.wav");
  EXPECT_GE(offset, static_cast<long>(1.9 * kRateHz) + 128) << soxi;
  EXPECT_LT(offset, static_cast<long>(2.2 * kRateHz) + 128);
  EXPECT_EQ("Pattern-001", CommandMachine::FileRemark(Path("patterns/patt001.wav")));
}

TEST_F(UserCommandsTest, ReplacingAfterYesKeepsTheRemarkAndRemovesTheCheckDirectory) {
  WriteRampInput();
  Sox("-n -r 6144 -c 1 -b 16 " + Q("tone.wav") + " synth 3 sine 700 gain -6");
  ASSERT_EQ("pattern 001 stored: Doorbell\n",
            Sonotrace("--import-pattern=1 --from=" + Q("tone.wav") + " --remark=Doorbell").output);
  std::filesystem::create_directories(Path("checks/check001"));
  std::ofstream(Path("checks/check001/00000001.wav")) << "check";
  const ProgramResult run =
      RunScript("ramp.wav", "2 key Left\n2.2 key Left\n2.5 key Enter\n3 key y\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_GE(RampOffset("patterns/patt001.wav"), static_cast<long>(2.4 * kRateHz) + 128);
  EXPECT_EQ("Doorbell", CommandMachine::FileRemark(Path("patterns/patt001.wav")));
  EXPECT_FALSE(std::filesystem::exists(Path("checks/check001")));
}

TEST_F(UserCommandsTest, PlayWritesTheStoredSamplesToTheOutputWav) {
  // Silence as the input, so that only the voice test (ended at 0.5 s) and the pattern are
  // heard; the pattern's level leaves room below clipping.
  WriteWav16(Path("silence.wav").string(), kRateHz, 1, std::vector<int16_t>(10 * kRateHz, 0));
  Sox("-n -r 6144 -c 1 -b 16 " + Q("tone.wav") + " synth 3 sine 300-900 gain -20");
  Sonotrace("--import-pattern=1 --from=" + Q("tone.wav"));
  const std::vector<int16_t> stored = SoxSamples("patterns/patt001.wav");
  ASSERT_EQ(static_cast<std::size_t>(kPatternSamples), stored.size());
  // PLAY of row 1, the focus at the start, at 2 s.
  const ProgramResult run =
      RunScript("silence.wav", "2 key Enter\n", "--output-wav=" + Q("played.wav"));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // The file holds what the card played: the pattern is the last of it.
  const std::vector<int16_t> played = SoxSamples("played.wav");
  ASSERT_GE(played.size(), stored.size());
  const std::size_t start = played.size() - stored.size();
  // The card plays the samples as stored, through the mixer's output volume: one factor for
  // all of them, to the rounding of one step.
  double dot = 0, norm = 0;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    dot += static_cast<double>(played[start + i]) * stored[i];
    norm += static_cast<double>(stored[i]) * stored[i];
  }
  const double gain = dot / norm;
  EXPECT_GT(gain, 0.1);
  double worst = 0;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    worst = std::max(worst, std::abs(played[start + i] - gain * stored[i]));
  }
  EXPECT_LE(worst, 1.5) << "gain " << gain;
}

// An output file that fills the disk while the card plays ends the run as a file error, as
// the reports do, never as a normal exit with part of the sound. Needs the right to mount
// (skipped otherwise).
TEST_F(UserCommandsTest, AnOutputWavThatCannotBeWrittenEndsTheRunAsAFileError) {
  WriteWav16(Path("silence.wav").string(), kRateHz, 1, std::vector<int16_t>(10 * kRateHz, 0));
  Sox("-n -r 6144 -c 1 -b 16 " + Q("tone.wav") + " synth 3 sine 300-900 gain -20");
  Sonotrace("--import-pattern=1 --from=" + Q("tone.wav"));
  std::filesystem::create_directory(Path("disk"));
  if (::mount("tmpfs", Path("disk").c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
  }
  const ProgramResult run =
      RunScript("silence.wav", "2 key Enter\n",
                "--output-wav=" + Q("disk/played.wav") + " --report=" + Q("report.json"));
  ::umount(Path("disk").c_str());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(ReadFile("stderr.txt"), "sonotrace: file error: cannot write to the output file " +
                                        Path("disk/played.wav").string() + "\n");
  EXPECT_NE(ReadFile("report.json").find("\"ending\":\"file-error\""), std::string::npos)
      << ReadFile("report.json");
}

TEST_F(UserCommandsTest, TypingInRusModeStoresCodePage866InThePatternFile) {
  WriteRampInput();
  Sox("-n -r 6144 -c 1 -b 16 " + Q("tone.wav") + " synth 3 sine 700 gain -6");
  Sonotrace("--import-pattern=1 --from=" + Q("tone.wav") + " --remark=Hi");
  // The REMARK cell is two cells right of PLAY.
  const ProgramResult run =
      RunScript("ramp.wav",
                "2 key Right\n2.2 key Right\n2.5 key Enter\n3 key F9\n3.2 text \"ghbdtn\"\n"
                "4.2 key Enter\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ("Hi\xAF\xE0\xA8\xA2\xA5\xE2", CommandMachine::FileRemark(Path("patterns/patt001.wav")));
}

}  // namespace
}  // namespace sonotrace::test_support
