// The card's playback written to a WAV file, checked with sox's own tools.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/wav_file_output.h"
#include "support/audio_files.h"
#include "support/memory_audio.h"
#include "support/sb16_rig.h"

namespace sonotrace::test_support {
namespace {

// Runs the command through the shell and returns its standard output, or an empty string if the
// pipe can't be opened. Trailing newlines and spaces are dropped, so "6144\n" compares equal to
// "6144".
std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

TEST(WavFileOutput, CardPlaybackIsAWavFileThatSoxReadsSampleForSample) {
  ScratchDirectory dir;
  const std::string path = dir.File("played.wav");
  constexpr int kSamples = 3000;
  const std::vector<int16_t> ramp = Ramp16(kSamples, 19);
  {
    std::string error;
    auto output = host::WavFileOutput::Create(path, kProgramRateHz, &error);
    ASSERT_NE(output, nullptr) << error;
    Sb16Rig::Options options;
    // The rig gets a plain pointer while `output` keeps ownership. Being declared later, the rig
    // is destroyed first and never outlives the output; both are gone before sox opens the file.
    options.audio.output = output.get();
    Sb16Rig rig(options);
    ASSERT_TRUE(rig.ResetDsp());
    rig.ApplyMixerSettings(0, 22, 22);
    rig.WriteMixer(0x32, 0xF8);  // voice full: the path is unity
    rig.WriteMixer(0x33, 0xF8);
    constexpr uint32_t kBuffer = 0x3'0000;
    for (int i = 0; i < kSamples; ++i) {
      // Samples lie in memory low byte first: 0x0113 is stored as 0x13, then 0x01.
      rig.memory[kBuffer + 2 * i] = static_cast<uint8_t>(ramp[i]);
      rig.memory[kBuffer + 2 * i + 1] = static_cast<uint8_t>(ramp[i] >> 8);
    }
    rig.StartPlayback16(kBuffer, kSamples);
    // 3000 samples at 6144 Hz last about 0.49 s, so one second plays them all, and the count below
    // shows that the idle time after them adds none.
    rig.clock.RunFor(kSecond);
    EXPECT_EQ(output->samples_written(), kSamples);
  }
  EXPECT_EQ(CommandOutput("soxi -r " + path), "6144");
  EXPECT_EQ(CommandOutput("soxi -c " + path), "1");
  EXPECT_EQ(CommandOutput("soxi -b " + path), "16");
  EXPECT_EQ(CommandOutput("soxi -s " + path), std::to_string(kSamples));
  const std::string raw = dir.File("played.raw");
  // Raw signed 16-bit little-endian output has no header, so the samples can be compared directly
  // with the ramp.
  ASSERT_EQ(system(("sox " + path + " -t raw -e signed -b 16 -L " + raw).c_str()), 0);
  EXPECT_EQ(ReadRaw16(raw), ramp);
}

TEST(WavFileOutput, OutputAtAnotherRateIsResampledToTheFilesRate) {
  ScratchDirectory dir;
  const std::string path = dir.File("resampled.wav");
  {
    std::string error;
    auto output = host::WavFileOutput::Create(path, 48000, &error);
    ASSERT_NE(output, nullptr) << error;
    const std::vector<int16_t> tone = Tone16(kProgramRateHz, 1, 500, 0.5, 1.0);
    // Written in blocks of 256, so the resampler's state has to carry over from one Write to the
    // next.
    for (std::size_t at = 0; at < tone.size(); at += 256) {
      output->Write(
          std::span<const int16_t>(tone.data() + at, std::min<std::size_t>(256, tone.size() - at)),
          kProgramRateHz);
    }
  }
  EXPECT_EQ(CommandOutput("soxi -r " + path), "48000");
  const double seconds = std::stod(CommandOutput("soxi -D " + path));
  EXPECT_NEAR(seconds, 1.0, 0.01);
  const std::string raw = dir.File("resampled.raw");
  ASSERT_EQ(system(("sox " + path + " -t raw -e signed -b 16 -L " + raw).c_str()), 0);
  const std::vector<int16_t> samples = ReadRaw16(raw);
  // Leaves out 0.1 s at each end, where the filter starts up and runs out. The 38,400 samples kept
  // hold exactly 400 periods of 500 Hz.
  const std::span<const int16_t> middle(samples.data() + 4800, 38400);
  EXPECT_NEAR(ToneAmplitude(middle, 48000, 500), 0.5 * 32767, 0.5 * 32767 * 0.01);
}

TEST(WavFileOutput, FileThatCannotBeCreatedIsRefusedWithAReason) {
  std::string error;
  EXPECT_EQ(host::WavFileOutput::Create("/nonexistent-dir/x.wav", 6144, &error), nullptr);
  // The message must name the path, so the user can tell which file failed.
  EXPECT_NE(error.find("/nonexistent-dir/x.wav"), std::string::npos);
}

}  // namespace
}  // namespace sonotrace::test_support
