// Audio backends in memory: an input that plays a sample vector once (or silence after
// it), and an output that keeps everything written to it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/audio_io.h"

namespace sonotrace::test_support {

class VectorAudioInput : public platform::AudioInput {
 public:
  explicit VectorAudioInput(std::vector<int16_t> samples) : samples_(std::move(samples)) {}

  void Start(int rate_hz) override {
    ++starts_;
    rate_hz_ = rate_hz;
  }
  std::size_t Read(std::span<int16_t> out) override {
    const std::size_t n = std::min(out.size(), samples_.size() - position_);
    std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(position_), n, out.begin());
    position_ += n;
    return n;
  }
  bool Finished() const override { return position_ == samples_.size(); }

  int starts() const { return starts_; }
  int rate_hz() const { return rate_hz_; }
  std::size_t position() const { return position_; }

 private:
  std::vector<int16_t> samples_;
  std::size_t position_ = 0;
  int starts_ = 0;
  int rate_hz_ = 0;
};

class CollectingAudioOutput : public platform::AudioOutput {
 public:
  void Write(std::span<const int16_t> samples, int rate_hz) override {
    samples_.insert(samples_.end(), samples.begin(), samples.end());
    last_rate_hz_ = rate_hz;
    ++writes_;
  }
  const std::vector<int16_t>& samples() const { return samples_; }
  int last_rate_hz() const { return last_rate_hz_; }
  int writes() const { return writes_; }

 private:
  std::vector<int16_t> samples_;
  int last_rate_hz_ = 0;
  int writes_ = 0;
};

// A ramp that walks through every 16-bit value in steps of `step`: each sample differs
// from its neighbours, so an offset, a dropped or a repeated sample shows at once.
inline std::vector<int16_t> Ramp16(std::size_t count, int step = 7) {
  std::vector<int16_t> samples(count);
  int value = -32768;
  for (auto& s : samples) {
    s = static_cast<int16_t>(value);
    value += step;
    if (value > 32767) value -= 65536;
  }
  return samples;
}

}  // namespace sonotrace::test_support
