// Capture and playback through SDL itself, on its disk driver: the device reads a raw file
// and writes one, so the whole path (SDL's audio thread, the ring, the resampler) runs as
// with a real device and its samples can be compared.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "host/audio/resampler.h"
#include "host/audio/sdl_audio_devices.h"
#include "host/audio/sdl_audio_input.h"
#include "host/audio/sdl_audio_output.h"
#include "support/audio_files.h"
#include "support/memory_audio.h"

namespace sonotrace::test_support {
namespace {

constexpr int kCardRateHz = 6144;

class SdlDiskAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    // The disk driver is only used when asked for by name; a short delay per device buffer
    // runs it faster than real time.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIODELAY", "4", 1);
  }
  ScratchDirectory dir_;
};

// The same conversion run offline, in one piece, over the signal and the silence the
// device gives after it.
std::vector<int16_t> OfflineResample(const std::vector<int16_t>& signal, double from, double to,
                                     std::size_t trailing_silence) {
  std::vector<double> input(signal.size() + trailing_silence, 0.0);
  for (std::size_t i = 0; i < signal.size(); ++i) input[i] = host::FromPcm16(signal[i]);
  host::Resampler resampler(from, to);
  std::vector<double> out;
  resampler.Process(input, out);
  resampler.Flush(out);
  std::vector<int16_t> pcm(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) pcm[i] = host::ToPcm16(out[i]);
  return pcm;
}

// Reads the capture as the card would, until `count` samples have come.
std::vector<int16_t> CaptureSamples(host::SdlAudioInput& input, std::size_t count) {
  input.Start(kCardRateHz);
  std::vector<int16_t> got;
  std::vector<int16_t> chunk(61);  // about 10 ms at the card's rate
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
    const std::size_t n = input.Read(chunk);
    got.insert(got.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    if (n < chunk.size()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  got.resize(std::min(got.size(), count));
  return got;
}

// Where `expected` starts inside `played`: the device played silence before the first write.
std::ptrdiff_t Alignment(const std::vector<int16_t>& played, const std::vector<int16_t>& expected) {
  std::size_t lead = 0;
  while (lead < expected.size() && expected[lead] == 0) ++lead;
  std::size_t first = 0;
  while (first < played.size() && played[first] == 0) ++first;
  return static_cast<std::ptrdiff_t>(first) - static_cast<std::ptrdiff_t>(lead);
}

TEST_F(SdlDiskAudio, DevicesAreListedForBothDirections) {
  std::string error;
  const auto names = host::ListAudioDevices(&error);
  ASSERT_TRUE(names.has_value()) << error;
  EXPECT_FALSE(names->capture.empty());
  EXPECT_FALSE(names->playback.empty());
}

TEST_F(SdlDiskAudio, CaptureAtTheCardsRateIsSampleExact) {
  const std::vector<int16_t> signal = Ramp16(3000, 23);
  WriteRaw16(dir_.File("in.raw"), signal);
  std::string error;
  auto input = host::SdlAudioInput::Open(
      {.device = dir_.File("in.raw"), .device_rate_hz = kCardRateHz}, &error);
  ASSERT_NE(input, nullptr) << error;
  EXPECT_EQ(input->device_rate_hz(), kCardRateHz);
  const std::vector<int16_t> got = CaptureSamples(*input, 4000);
  ASSERT_EQ(got.size(), 4000u);
  EXPECT_EQ(std::vector<int16_t>(got.begin(), got.begin() + 3000), signal);
  EXPECT_EQ(std::vector<int16_t>(got.begin() + 3000, got.end()), std::vector<int16_t>(1000, 0))
      << "after the file the device gives silence";
  EXPECT_EQ(input->dropped_samples(), 0u);
}

TEST_F(SdlDiskAudio, CaptureAtTheDevicesRateMatchesTheResamplerSampleForSample) {
  const std::vector<int16_t> signal = Tone16(48000, 1, 700, 0.6, 0.5);
  WriteRaw16(dir_.File("in48.raw"), signal);
  std::string error;
  auto input =
      host::SdlAudioInput::Open({.device = dir_.File("in48.raw"), .device_rate_hz = 48000}, &error);
  ASSERT_NE(input, nullptr) << error;
  const std::size_t count = signal.size() * kCardRateHz / 48000;
  const std::vector<int16_t> got = CaptureSamples(*input, count);
  const std::vector<int16_t> expected = OfflineResample(signal, 48000, kCardRateHz, 48000);
  ASSERT_EQ(got.size(), count);
  EXPECT_EQ(got, std::vector<int16_t>(expected.begin(), expected.begin() + count));
}

TEST_F(SdlDiskAudio, PlaybackAtTheCardsRateIsSampleExact) {
  const std::vector<int16_t> signal = Ramp16(3000, 29);
  const std::string path = dir_.File("out.raw");
  {
    std::string error;
    auto output =
        host::SdlAudioOutput::Open({.device = path, .device_rate_hz = kCardRateHz}, &error);
    ASSERT_NE(output, nullptr) << error;
    output->Write(signal, kCardRateHz);
    EXPECT_TRUE(output->Drain(std::chrono::seconds(10)));
    EXPECT_EQ(output->dropped_samples(), 0u);
  }
  const std::vector<int16_t> played = ReadRaw16(path);
  const std::ptrdiff_t at = Alignment(played, signal);
  ASSERT_GE(at, 0);
  ASSERT_LE(at + 3000, static_cast<std::ptrdiff_t>(played.size()));
  EXPECT_EQ(std::vector<int16_t>(played.begin() + at, played.begin() + at + 3000), signal);
  for (std::size_t i = static_cast<std::size_t>(at) + 3000; i < played.size(); ++i) {
    ASSERT_EQ(played[i], 0) << "silence after the signal, at " << i;
  }
}

TEST_F(SdlDiskAudio, PlaybackAtTheDevicesRateMatchesTheResamplerSampleForSample) {
  const std::vector<int16_t> signal = Tone16(kCardRateHz, 1, 440, 0.6, 0.5);
  const std::string path = dir_.File("out48.raw");
  {
    std::string error;
    auto output = host::SdlAudioOutput::Open({.device = path, .device_rate_hz = 48000}, &error);
    ASSERT_NE(output, nullptr) << error;
    EXPECT_EQ(output->device_rate_hz(), 48000);
    output->Write(signal, kCardRateHz);
    EXPECT_TRUE(output->Drain(std::chrono::seconds(10)));
  }
  const std::vector<int16_t> expected = OfflineResample(signal, kCardRateHz, 48000, 0);
  const std::vector<int16_t> played = ReadRaw16(path);
  const std::ptrdiff_t at = Alignment(played, expected);
  ASSERT_GE(at, 0);
  ASSERT_LE(at + static_cast<std::ptrdiff_t>(expected.size()),
            static_cast<std::ptrdiff_t>(played.size()));
  EXPECT_EQ(
      std::vector<int16_t>(played.begin() + at,
                           played.begin() + at + static_cast<std::ptrdiff_t>(expected.size())),
      expected);
}

TEST_F(SdlDiskAudio, PlaybackDeviceGoneBeforeTheFirstWriteDropsWhatIsWritten) {
  // The device is opened for good only when the card first plays; one that is gone by then
  // loses the samples, counted, and is not reported as drained.
  const std::filesystem::path folder = dir_.File("gone");
  std::filesystem::create_directory(folder);
  std::string error;
  auto output = host::SdlAudioOutput::Open(
      {.device = (folder / "out.raw").string(), .device_rate_hz = kCardRateHz}, &error);
  ASSERT_NE(output, nullptr) << error;
  std::filesystem::remove_all(folder);
  const std::vector<int16_t> signal = Tone16(kCardRateHz, 1, 440, 0.6, 0.5);
  output->Write(signal, kCardRateHz);
  EXPECT_FALSE(output->Drain(std::chrono::seconds(1)));
  EXPECT_EQ(output->dropped_samples(), signal.size());
}

TEST_F(SdlDiskAudio, DeviceThatCannotOpenIsRefusedWithAReason) {
  std::string error;
  auto input = host::SdlAudioInput::Open({.device = dir_.File("absent/in.raw")}, &error);
  EXPECT_EQ(input, nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace sonotrace::test_support
