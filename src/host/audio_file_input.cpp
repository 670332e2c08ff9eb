#include "host/audio_file_input.h"

#include <sndfile.h>

#include <algorithm>
#include <string>

namespace sonotrace::host {
namespace {
constexpr sf_count_t kFramesPerRead = 4096;
}  // namespace

std::unique_ptr<AudioFileInput> AudioFileInput::Open(const std::string& path, std::string* error) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    if (error != nullptr) *error = path + ": " + sf_strerror(nullptr);
    return nullptr;
  }
  if (info.channels < 1 || info.samplerate < 1) {
    sf_close(file);
    if (error != nullptr) *error = path + ": no audio channels";
    return nullptr;
  }
  if (info.samplerate < kMinFileRateHz) {
    // A damaged or hostile header: at 1 Hz every frame would become thousands of samples,
    // and the resampler's tail alone megabytes.
    sf_close(file);
    if (error != nullptr) {
      *error = path + ": a sample rate of " + std::to_string(info.samplerate) +
               " Hz is no audio (at least " + std::to_string(kMinFileRateHz) + " Hz)";
    }
    return nullptr;
  }
  return std::unique_ptr<AudioFileInput>(
      new AudioFileInput(file, info.samplerate, info.channels, info.frames));
}

AudioFileInput::AudioFileInput(SNDFILE* file, int rate_hz, int channels, int64_t frames)
    : file_(file), file_rate_hz_(rate_hz), channels_(channels), frames_(frames) {
  interleaved_.resize(static_cast<std::size_t>(kFramesPerRead * channels_));
  mono_.resize(static_cast<std::size_t>(kFramesPerRead));
}

AudioFileInput::~AudioFileInput() { sf_close(file_); }

void AudioFileInput::Start(int rate_hz) { resampler_.emplace(file_rate_hz_, rate_hz); }

void AudioFileInput::Refill() {
  pending_.clear();
  pending_read_ = 0;
  const sf_count_t got = sf_readf_double(file_, interleaved_.data(), kFramesPerRead);
  if (got > 0) {
    for (sf_count_t f = 0; f < got; ++f) {
      double sum = 0;
      for (int c = 0; c < channels_; ++c) sum += interleaved_[f * channels_ + c];
      mono_[f] = sum / channels_;
    }
    resampler_->Process(std::span<const double>(mono_.data(), static_cast<std::size_t>(got)),
                        pending_);
  }
  if (got < kFramesPerRead) {
    resampler_->Flush(pending_);
    flushed_ = true;
  }
}

std::size_t AudioFileInput::Read(std::span<int16_t> out) {
  // The card always starts a source before reading it; a stray read runs at the file's rate.
  if (!resampler_) Start(file_rate_hz_);
  std::size_t given = 0;
  while (given < out.size()) {
    if (pending_read_ == pending_.size()) {
      if (flushed_) break;
      Refill();
      continue;
    }
    const std::size_t n = std::min(out.size() - given, pending_.size() - pending_read_);
    for (std::size_t i = 0; i < n; ++i) out[given + i] = ToPcm16(pending_[pending_read_ + i]);
    given += n;
    pending_read_ += n;
  }
  return given;
}

bool AudioFileInput::Finished() const { return flushed_ && pending_read_ == pending_.size(); }

}  // namespace sonotrace::host
