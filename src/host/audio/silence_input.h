// An input with nothing connected: silence for ever.
#pragma once

#include <algorithm>

#include "platform/audio_io.h"

namespace sonotrace::host {

class SilenceInput final : public platform::AudioInput {
 public:
  void Start(int /*rate_hz*/) override {}
  std::size_t Read(std::span<int16_t> out) override {
    std::fill(out.begin(), out.end(), int16_t{0});
    return out.size();
  }
  bool Finished() const override { return false; }
};

}  // namespace sonotrace::host
