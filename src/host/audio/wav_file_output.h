// The card's output written to a 16-bit mono WAV file (for tests and offline runs). The
// file has one rate, given when it is created; output at another rate is resampled to it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/audio/resampler.h"
#include "platform/audio_io.h"

typedef struct sf_private_tag SNDFILE;

namespace sonotrace::host {

class WavFileOutput final : public platform::AudioOutput {
 public:
  static std::unique_ptr<WavFileOutput> Create(const std::string& path, int rate_hz,
                                               std::string* error);
  // Writes what the resampler still holds and completes the file.
  ~WavFileOutput() override;
  WavFileOutput(const WavFileOutput&) = delete;
  WavFileOutput& operator=(const WavFileOutput&) = delete;

  void Write(std::span<const int16_t> samples, int rate_hz) override;
  int64_t samples_written() const { return samples_written_; }
  // False once a write to the file has failed; later writes are dropped.
  bool ok() const { return ok_; }
  // Writes what the resampler still holds and completes the file (its header's sizes);
  // false when that, or any write before, failed. Nothing is written after it.
  bool Close();

 private:
  WavFileOutput(SNDFILE* file, int rate_hz) : file_(file), rate_hz_(rate_hz) {}
  void WriteAtFileRate(std::span<const double> samples);
  void FlushResampler();

  SNDFILE* file_ = nullptr;
  int rate_hz_ = 0;
  std::optional<Resampler> resampler_;  // for output at another rate than the file's
  std::vector<double> input_;
  std::vector<double> converted_;
  std::vector<int16_t> pcm_;
  int64_t samples_written_ = 0;
  bool ok_ = true;
};

}  // namespace sonotrace::host
