// The card's playback written to a WAV file, checked with sox's own tools.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/audio/wav_file_output.h"
#include "support/audio_files.h"
#include "support/memory_audio.h"
#include "support/sb16_rig.h"
#include "support/sox.h"

namespace sonotrace::test_support {
namespace {

// sox's signed 16-bit little-endian bytes as samples.
std::vector<int16_t> Samples16(const std::vector<uint8_t>& bytes) {
  // Two bytes make one sample, so an odd byte at the end is left out.
  std::vector<int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Low byte first: 0x34, 0xFF gives 0xFF34, which the cast turns into -204 rather than 65332.
    samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return samples;
}

TEST(WavFileOutput, CardPlaybackIsAWavFileThatSoxReadsSampleForSample) {
  ScratchDirectory dir;
  const std::string path = dir.File("played.wav");
  constexpr int kSamples = 3000;
  const std::vector<int16_t> ramp = Ramp16(kSamples, 19);
  {
    std::string error;
    // The inner block destroys the output before sox opens the file, so the finished file is what
    // gets compared. The rig is given a raw pointer to it, so the output is declared first and
    // outlives the rig.
    auto output = host::WavFileOutput::Create(path, kProgramRateHz, &error);
    ASSERT_NE(output, nullptr) << error;
    Sb16Rig::Options options;
    options.audio.output = output.get();
    Sb16Rig rig(options);
    ASSERT_TRUE(rig.ResetDsp());
    rig.ApplyMixerSettings(0, 22, 22);
    rig.WriteMixer(0x32, 0xF8);  // voice full: the path is unity
    rig.WriteMixer(0x33, 0xF8);
    constexpr uint32_t kBuffer = 0x3'0000;
    for (int i = 0; i < kSamples; ++i) {
      rig.memory[kBuffer + 2 * i] = static_cast<uint8_t>(ramp[i]);
      rig.memory[kBuffer + 2 * i + 1] = static_cast<uint8_t>(ramp[i] >> 8);
    }
    rig.StartPlayback16(kBuffer, kSamples);
    // 3000 samples at 6144 Hz last about 0.49 s, so a second of the rig's clock leaves room for
    // the whole buffer to play.
    rig.clock.RunFor(kSecond);
    EXPECT_EQ(output->samples_written(), kSamples);
  }
  const SoxInfo info = Soxi(path);
  EXPECT_EQ(info.rate, "6144");
  EXPECT_EQ(info.channels, "1");
  EXPECT_EQ(info.bits, "16");
  EXPECT_EQ(Samples16(test_support::SoxRawSamples(path)), ramp);
}

TEST(WavFileOutput, OutputAtAnotherRateIsResampledToTheFilesRate) {
  ScratchDirectory dir;
  const std::string path = dir.File("resampled.wav");
  {
    std::string error;
    auto output = host::WavFileOutput::Create(path, 48000, &error);
    ASSERT_NE(output, nullptr) << error;
    const std::vector<int16_t> tone = Tone16(kProgramRateHz, 1, 500, 0.5, 1.0);
    // Blocks of 256 make the resampling carry on from one call to the next; the last block is
    // whatever remains.
    for (std::size_t at = 0; at < tone.size(); at += 256) {
      output->Write(
          std::span<const int16_t>(tone.data() + at, std::min<std::size_t>(256, tone.size() - at)),
          kProgramRateHz);
    }
  }
  const SoxInfo info = Soxi(path);
  EXPECT_EQ(info.rate, "48000");
  const double seconds = std::stod(info.duration_seconds);
  EXPECT_NEAR(seconds, 1.0, 0.01);
  const std::vector<int16_t> samples = Samples16(test_support::SoxRawSamples(path));
  // Skips 4800 samples (0.1 s at 48000 Hz) and measures the next 38400 (0.8 s, 400 whole cycles of
  // 500 Hz), so the start and end of the tone do not disturb the amplitude.
  const std::span<const int16_t> middle(samples.data() + 4800, 38400);
  EXPECT_NEAR(ToneAmplitude(middle, 48000, 500), 0.5 * 32767, 0.5 * 32767 * 0.01);
}

TEST(WavFileOutput, FileThatCannotBeCreatedIsRefusedWithAReason) {
  std::string error;
  EXPECT_EQ(host::WavFileOutput::Create("/nonexistent-dir/x.wav", 6144, &error), nullptr);
  EXPECT_NE(error.find("/nonexistent-dir/x.wav"), std::string::npos);
}

}  // namespace
}  // namespace sonotrace::test_support
