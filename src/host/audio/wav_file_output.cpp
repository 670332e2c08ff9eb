/*
 * Writes 16-bit mono sound to a file through libsndfile, at the one rate fixed by Create. Samples
 * already at that rate go straight to the file; others pass as doubles through a resampler made
 * for their rate. A change of rate first empties the old resampler, so sound stays in order. The
 * first failed write clears ok_, which stops later ones.
 */
#include "host/audio/wav_file_output.h"

#include <sndfile.h>

namespace sonotrace::host {

std::unique_ptr<WavFileOutput> WavFileOutput::Create(const std::string& path, int rate_hz,
                                                     std::string* error) {
  SF_INFO info{};
  info.samplerate = rate_hz;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = rate_hz > 0 ? sf_open(path.c_str(), SFM_WRITE, &info) : nullptr;
  if (file == nullptr) {
    if (error != nullptr) {
      *error = path + ": " + (rate_hz > 0 ? sf_strerror(nullptr) : "no sampling rate");
    }
    return nullptr;
  }
  return std::unique_ptr<WavFileOutput>(new WavFileOutput(file, rate_hz));
}

WavFileOutput::~WavFileOutput() { Close(); }

bool WavFileOutput::Close() {
  if (file_ == nullptr) return ok_;
  // The resampler's tail must go out while the handle is still open.
  FlushResampler();
  if (sf_close(file_) != 0) ok_ = false;
  // The null handle makes a second Close, such as the destructor's, just return the stored result,
  // and makes Write do nothing.
  file_ = nullptr;
  return ok_;
}

void WavFileOutput::Write(std::span<const int16_t> samples, int rate_hz) {
  if (file_ == nullptr) return;
  if (rate_hz == rate_hz_) {
    // What an earlier rate left in the resampler comes before these samples.
    FlushResampler();
    if (!ok_) return;
    const auto n = static_cast<sf_count_t>(samples.size());
    ok_ = sf_write_short(file_, samples.data(), n) == n;
    samples_written_ += n;
    return;
  }
  if (!resampler_ || resampler_->input_rate_hz() != rate_hz) {
    FlushResampler();
    resampler_.emplace(rate_hz, rate_hz_);
  }
  input_.resize(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) input_[i] = FromPcm16(samples[i]);
  converted_.clear();
  resampler_->Process(input_, converted_);
  WriteAtFileRate(converted_);
}

void WavFileOutput::FlushResampler() {
  if (!resampler_) return;
  converted_.clear();
  resampler_->Flush(converted_);
  WriteAtFileRate(converted_);
  resampler_.reset();
}

void WavFileOutput::WriteAtFileRate(std::span<const double> samples) {
  if (!ok_) return;
  pcm_.resize(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) pcm_[i] = ToPcm16(samples[i]);
  const sf_count_t n = static_cast<sf_count_t>(pcm_.size());
  ok_ = sf_write_short(file_, pcm_.data(), n) == n;
  samples_written_ += n;
}

}  // namespace sonotrace::host
