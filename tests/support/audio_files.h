// Test audio: files written with libsndfile, tones, level measurement, and a scratch
// directory per test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace sonotrace::test_support {

// A fresh directory under the system's temporary directory, named after the running test
// and the process, removed again when the object goes.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  std::filesystem::path path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Interleaved 16-bit PCM into a WAV file; fails the test when it cannot be written.
void WriteWav16(const std::string& path, int rate_hz, int channels,
                std::span<const int16_t> interleaved);

// A sine of `frequency_hz` and `amplitude` (full scale 1.0), rounded to 16 bits, with the
// same samples in each of `channels` channels.
std::vector<int16_t> Tone16(int rate_hz, int channels, double frequency_hz, double amplitude,
                            double seconds);

// The amplitude of the `frequency_hz` component (least squares over the samples), in the
// samples' own units.
double ToneAmplitude(std::span<const int16_t> samples, int rate_hz, double frequency_hz);
double Rms(std::span<const int16_t> samples);

// Little-endian 16-bit samples of a raw file.
std::vector<int16_t> ReadRaw16(const std::string& path);
void WriteRaw16(const std::string& path, std::span<const int16_t> samples);

}  // namespace sonotrace::test_support
