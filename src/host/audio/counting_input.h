// An audio input that counts the samples the card has taken from it, so that reports can
// name positions in the input, and may hand every sample read to a tap (the extra event
// views keep the recent input by position).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/audio_io.h"

namespace sonotrace::host {

class CountingInput : public platform::AudioInput {
 public:
  explicit CountingInput(std::unique_ptr<platform::AudioInput> inner) : inner_(std::move(inner)) {}

  void Start(int rate_hz) override { inner_->Start(rate_hz); }
  std::size_t Read(std::span<int16_t> out) override {
    const std::size_t got = inner_->Read(out);
    samples_read_ += static_cast<int64_t>(got);
    if (tap_ && got > 0) tap_(std::span<const int16_t>(out.first(got)));
    return got;
  }
  bool Finished() const override { return inner_->Finished(); }
  bool LiveCapture() const override { return inner_->LiveCapture(); }
  uint64_t LostSamples() const override { return inner_->LostSamples(); }

  int64_t samples_read() const { return samples_read_; }
  // Told of the samples of every read, in order (as samples_read counts them).
  void SetTap(std::function<void(std::span<const int16_t>)> tap) { tap_ = std::move(tap); }

 private:
  std::unique_ptr<platform::AudioInput> inner_;
  int64_t samples_read_ = 0;
  std::function<void(std::span<const int16_t>)> tap_;
};

}  // namespace sonotrace::host
