// A read input (a file, a pipe) as the card sees it: the host time a read of it blocks is
// taken out of machine time, so that a slow producer stalls the machine instead of leaving
// its late samples to be skipped. A live capture device's reads stay machine time in full.
#pragma once

#include <span>

#include "platform/audio_io.h"
#include "platform/core/clock.h"

namespace sonotrace::platform {

class TimeFollowingInput final : public AudioInput {
 public:
  TimeFollowingInput(AudioInput& inner, Clock& clock) : inner_(inner), clock_(clock) {}

  void Start(int rate_hz) override { inner_.Start(rate_hz); }
  std::size_t Read(std::span<int16_t> out) override {
    const MachineTime before = clock_.HostElapsed();
    const std::size_t got = inner_.Read(out);
    const MachineTime waited = clock_.HostElapsed() - before;
    if (inner_.LiveCapture()) {
      clock_.CountHostTime(waited);  // the device's time, not a pause of the process
    } else {
      clock_.ExcludeHostTime(waited);
    }
    return got;
  }
  bool Finished() const override { return inner_.Finished(); }
  bool LiveCapture() const override { return inner_.LiveCapture(); }
  uint64_t LostSamples() const override { return inner_.LostSamples(); }

 private:
  AudioInput& inner_;
  Clock& clock_;
};

}  // namespace sonotrace::platform
