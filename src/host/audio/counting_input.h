// An audio input that counts the samples the card has taken from it, so that reports can
// name positions in the input.
#pragma once

#include <cstdint>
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
    return got;
  }
  bool Finished() const override { return inner_->Finished(); }
  bool LiveCapture() const override { return inner_->LiveCapture(); }
  uint64_t LostSamples() const override { return inner_->LostSamples(); }

  int64_t samples_read() const { return samples_read_; }

 private:
  std::unique_ptr<platform::AudioInput> inner_;
  int64_t samples_read_ = 0;
};

}  // namespace sonotrace::host
