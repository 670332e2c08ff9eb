// Audio files as the card's input, all the way into the capture buffer in memory.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "host/audio_file_input.h"
#include "support/audio_files.h"
#include "support/memory_audio.h"
#include "support/sb16_rig.h"

namespace sonotrace::test_support {
namespace {

using host::AudioFileInput;

std::unique_ptr<AudioFileInput> OpenOrFail(const std::string& path) {
  std::string error;
  auto input = AudioFileInput::Open(path, &error);
  EXPECT_NE(input, nullptr) << error;
  return input;
}

// The card as the program sets it up: line input, levels 22, and a file on every source.
std::vector<int16_t> CaptureFile(AudioFileInput& input, int blocks, int* quit_requests = nullptr) {
  Sb16Rig::Options options;
  options.audio = {&input, &input, &input, nullptr};
  Sb16Rig rig(options);
  EXPECT_TRUE(rig.ResetDsp());
  rig.ApplyMixerSettings(0, 22, 22);
  std::vector<int16_t> samples = rig.CaptureBlocks(blocks);
  if (quit_requests != nullptr) *quit_requests = rig.quit_requests;
  return samples;
}

TEST(AudioFileInput, FileAtTheCardsRateReachesMemorySampleExact) {
  ScratchDirectory dir;
  // A ramp through every value: any scaling, rounding, offset or drop shows.
  const std::vector<int16_t> ramp = Ramp16(40 * 256, 7);
  WriteWav16(dir.File("exact.wav"), kProgramRateHz, 1, ramp);
  auto input = OpenOrFail(dir.File("exact.wav"));
  ASSERT_NE(input, nullptr);
  const std::vector<int16_t> captured = CaptureFile(*input, 30);
  ASSERT_EQ(captured.size(), 30u * 256);
  // The first comparison block holds the file's first 256 samples, and so on.
  for (std::size_t i = 0; i < captured.size(); ++i) ASSERT_EQ(captured[i], ramp[i]) << i;
}

TEST(AudioFileInput, StereoChannelsAreMixedToTheirMean) {
  ScratchDirectory dir;
  std::vector<int16_t> stereo;
  std::vector<int16_t> expected;
  for (int i = 0; i < 2048; ++i) {
    const auto left = static_cast<int16_t>(i * 13 - 12000);
    const auto right = static_cast<int16_t>(9000 - i * 5);
    stereo.push_back(left);
    stereo.push_back(right);
    // Mean of the two, rounded to nearest with ties to even.
    expected.push_back(static_cast<int16_t>(std::nearbyint((left + right) / 2.0)));
  }
  WriteWav16(dir.File("stereo.wav"), kProgramRateHz, 2, stereo);
  auto input = OpenOrFail(dir.File("stereo.wav"));
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->file_channels(), 2);
  const std::vector<int16_t> captured = CaptureFile(*input, 8);
  for (std::size_t i = 0; i < captured.size(); ++i) ASSERT_EQ(captured[i], expected[i]) << i;
}

TEST(AudioFileInput, ToneBelowTheCardsNyquistArrivesAtTheSameLevel) {
  ScratchDirectory dir;
  constexpr double kAmplitude = 0.5;
  WriteWav16(dir.File("tone1k.wav"), 44100, 2, Tone16(44100, 2, 1000, kAmplitude, 4.0));
  auto input = OpenOrFail(dir.File("tone1k.wav"));
  ASSERT_NE(input, nullptr);
  const std::vector<int16_t> captured = CaptureFile(*input, 72);  // three seconds
  // Skip the converter's start-up; measure over two seconds.
  const std::span<const int16_t> steady(captured.data() + 2048, 2 * kProgramRateHz);
  const double level_db =
      20 * std::log10(ToneAmplitude(steady, kProgramRateHz, 1000) / (kAmplitude * 32767));
  EXPECT_NEAR(level_db, 0.0, 0.1);
  // And it is a 1 kHz tone: almost nothing is left beside it.
  const double tone_rms = ToneAmplitude(steady, kProgramRateHz, 1000) / std::sqrt(2.0);
  EXPECT_NEAR(Rms(steady), tone_rms, tone_rms * 0.001);
}

TEST(AudioFileInput, ToneAboveTheCardsNyquistIsAtLeastSixtyDecibelsDown) {
  ScratchDirectory dir;
  constexpr double kAmplitude = 0.5;
  const std::vector<int16_t> tone = Tone16(44100, 2, 5000, kAmplitude, 3.0);
  WriteWav16(dir.File("tone5k.wav"), 44100, 2, tone);
  auto input = OpenOrFail(dir.File("tone5k.wav"));
  ASSERT_NE(input, nullptr);
  const std::vector<int16_t> captured = CaptureFile(*input, 48);
  const std::span<const int16_t> steady(captured.data() + 2048, kProgramRateHz);
  const double in_rms = kAmplitude * 32767 / std::sqrt(2.0);
  EXPECT_LE(20 * std::log10(std::max(Rms(steady), 1e-9) / in_rms), -60.0);
}

TEST(AudioFileInput, EndOfTheFileAsksTheMachineToQuit) {
  ScratchDirectory dir;
  WriteWav16(dir.File("short.wav"), 22050, 1, Tone16(22050, 1, 440, 0.3, 0.5));
  auto input = OpenOrFail(dir.File("short.wav"));
  ASSERT_NE(input, nullptr);
  int quit_requests = 0;
  const std::vector<int16_t> captured = CaptureFile(*input, 24, &quit_requests);  // 1 s
  EXPECT_TRUE(input->Finished());
  EXPECT_EQ(quit_requests, 1);
  // Half a second of tone, then the silence the card pads with.
  EXPECT_GT(Rms(std::span<const int16_t>(captured.data(), 2048)), 5000);
  EXPECT_EQ(Rms(std::span<const int16_t>(captured.data() + 4096, 2048)), 0);
}

TEST(AudioFileInput, ARateBelowAThousandHertzIsRefusedAndOneAboveHoldsLittle) {
  // A header that says 1 Hz (what a damaged file may say) would make each frame 6144 card
  // samples; such a file is no audio and is refused with its rate named.
  ScratchDirectory dir;
  const std::vector<int16_t> frames(5000, 8000);
  WriteWav16(dir.File("slow.wav"), 1, 1, frames);
  std::string error;
  EXPECT_EQ(AudioFileInput::Open(dir.File("slow.wav"), &error), nullptr);
  EXPECT_NE(error.find("1 Hz"), std::string::npos) << error;
  WriteWav16(dir.File("slowest.wav"), AudioFileInput::kMinFileRateHz - 1, 1, frames);
  EXPECT_EQ(AudioFileInput::Open(dir.File("slowest.wav"), &error), nullptr);

  // The lowest rate taken: six card samples a frame, a few tens of thousands held at most.
  WriteWav16(dir.File("low.wav"), AudioFileInput::kMinFileRateHz, 1, frames);
  auto input = OpenOrFail(dir.File("low.wav"));
  ASSERT_NE(input, nullptr);
  input->Start(kProgramRateHz);
  std::vector<int16_t> block(256);
  std::size_t most_buffered = 0;
  std::size_t total = 0;
  while (const std::size_t got = input->Read(block)) {
    total += got;
    most_buffered = std::max(most_buffered, input->buffered_samples());
  }
  EXPECT_NEAR(5000.0 * kProgramRateHz / AudioFileInput::kMinFileRateHz, total, 300);
  EXPECT_LE(most_buffered, 4096u * 7);
}

TEST(AudioFileInput, UnreadableFileIsRefusedWithAReason) {
  ScratchDirectory dir;
  std::string error;
  EXPECT_EQ(AudioFileInput::Open(dir.File("missing.wav"), &error), nullptr);
  EXPECT_NE(error.find("missing.wav"), std::string::npos);
  WriteRaw16(dir.File("noise.wav"), Ramp16(100));  // no header: not an audio file
  error.clear();
  EXPECT_EQ(AudioFileInput::Open(dir.File("noise.wav"), &error), nullptr);
  EXPECT_FALSE(error.empty());
}

// A recording in a given container, written by libsndfile.
void WriteFormat(const std::string& path, int format, const std::vector<int16_t>& samples) {
  SF_INFO info{};
  info.samplerate = kProgramRateHz;
  info.channels = 1;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
}

// Every sample an input gives, read as the card reads it.
std::vector<int16_t> ReadAll(AudioFileInput& input) {
  input.Start(kProgramRateHz);
  std::vector<int16_t> all;
  std::vector<int16_t> chunk(700);
  while (!input.Finished()) {
    const std::size_t got = input.Read(chunk);
    all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
  }
  return all;
}

// A recording given through a FIFO, as from a pipe: formats that decode from a stream give
// exactly what the file gives; the others are refused with a reason that says so, never
// opened to give a few samples or none.
TEST(AudioFileInput, APipeGivesWhatTheFileGivesOrIsRefusedClearly) {
  struct Case {
    const char* name;
    int format;
    bool streams;
  };
  const Case cases[] = {
      {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
      {"a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true},
      {"a.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, true},
      {"a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false},
      {"a.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, false},
  };
  // Small enough for the pipe's buffer: the producer never waits for a reader that gave up.
  const std::vector<int16_t> ramp = Ramp16(20'000, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFormat(dir.File(c.name), c.format, ramp);
    auto from_file = OpenOrFail(dir.File(c.name));
    ASSERT_NE(from_file, nullptr);
    const std::vector<int16_t> expected = ReadAll(*from_file);
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread producer([&] {
      std::ifstream in(dir.File(c.name), std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), {}};
      std::ofstream out(fifo, std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    });
    std::string error;
    auto from_pipe = AudioFileInput::Open(fifo, &error);
    if (c.streams) {
      ASSERT_NE(from_pipe, nullptr) << error;
      EXPECT_EQ(ReadAll(*from_pipe), expected);
    } else {
      EXPECT_EQ(from_pipe, nullptr);
      EXPECT_NE(error.find("from a pipe only WAV"), std::string::npos) << error;
    }
    from_pipe.reset();
    producer.join();
  }
}

}  // namespace
}  // namespace sonotrace::test_support
