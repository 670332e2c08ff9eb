/*
 * Makes and measures 16-bit sample data for tests. Tones are built in memory, written through
 * libsndfile or as raw bytes, and measured by a sine fit or by RMS. Levels come out in sample
 * units, so a full-scale tone has an amplitude of about 32767, not 1.0. The scratch directory
 * gives the running test its own place for such files.
 */
#include "support/audio_files.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <numbers>

namespace sonotrace::test_support {

ScratchDirectory::ScratchDirectory() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "sonotrace";
  if (info != nullptr) name += std::string("_") + info->test_suite_name() + "_" + info->name();
  for (char& c : name) {
    // Names of parameterised tests contain "/", which would otherwise split the name into nested
    // directories.
    if (c == '/') c = '_';
  }
  path_ = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()));
  // Clears what an earlier process with the same id may have left, so the directory starts empty.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing; an exception leaving the
  // destructor would end the program.
  std::filesystem::remove_all(path_, ignored);
}

void WriteWav16(const std::string& path, int rate_hz, int channels,
                std::span<const int16_t> interleaved) {
  SF_INFO info{};
  info.samplerate = rate_hz;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  const auto frames = static_cast<sf_count_t>(interleaved.size() / channels);
  EXPECT_EQ(sf_writef_short(file, interleaved.data(), frames), frames);
  sf_close(file);
}

std::vector<int16_t> Tone16(int rate_hz, int channels, double frequency_hz, double amplitude,
                            double seconds) {
  const auto frames = static_cast<std::size_t>(std::llround(seconds * rate_hz));
  std::vector<int16_t> samples(frames * channels);
  for (std::size_t f = 0; f < frames; ++f) {
    const double x = amplitude * std::sin(2 * std::numbers::pi * frequency_hz * f / rate_hz);
    // Amplitude 0.5 peaks at 16383.5, rounded to 16384; much above 1.0 the peak no longer fits
    // int16_t.
    const auto s = static_cast<int16_t>(std::lround(x * 32767.0));
    for (int c = 0; c < channels; ++c) samples[f * channels + c] = s;
  }
  return samples;
}

// Fits sine and cosine together, so the result does not depend on the tone's phase; the cross term
// sc accounts for spans that are not whole periods.
double ToneAmplitude(std::span<const int16_t> samples, int rate_hz, double frequency_hz) {
  // Normal equations of x[n] ~ a sin(wn) + b cos(wn).
  double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const double phase = 2 * std::numbers::pi * frequency_hz * n / rate_hz;
    const double s = std::sin(phase), c = std::cos(phase);
    ss += s * s;
    cc += c * c;
    sc += s * c;
    xs += samples[n] * s;
    xc += samples[n] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (xs * cc - xc * sc) / det;
  const double b = (xc * ss - xs * sc) / det;
  return std::hypot(a, b);
}

double Rms(std::span<const int16_t> samples) {
  double sum = 0;
  for (int16_t s : samples) sum += static_cast<double>(s) * s;
  return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

std::vector<int16_t> ReadRaw16(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The casts to uint8_t prevent sign extension: bytes 80 FF give 0xFF80, or -128. The halved
    // size drops an odd last byte.
    samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                      (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  }
  return samples;
}

void WriteRaw16(const std::string& path, std::span<const int16_t> samples) {
  std::ofstream out(path, std::ios::binary);
  for (int16_t s : samples) {
    const char bytes[2] = {static_cast<char>(s & 0xFF), static_cast<char>((s >> 8) & 0xFF)};
    out.write(bytes, 2);
  }
}

}  // namespace sonotrace::test_support
