// Sound between the virtual card and the host: an input per card source, one output.
// Samples are signed 16-bit mono at the rate the card asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace sonotrace::platform {

class AudioInput {
 public:
  virtual ~AudioInput() = default;
  // Called when the card first reads this source, with the card's sampling rate.
  virtual void Start(int rate_hz) = 0;
  // Fills `out` with the next samples of the signal. Returns how many were available; the
  // card pads the rest with silence. A finished input (end of a file) returns 0 for ever.
  virtual std::size_t Read(std::span<int16_t> out) = 0;
  virtual bool Finished() const = 0;
  // A live capture device delivers its samples at its own pace and loses those not taken in
  // time. Every other input (a file, a pipe) is read: machine time waits while a read
  // blocks, so that no sample of it is skipped however slowly it comes.
  virtual bool LiveCapture() const { return false; }
  // Samples a live capture device had and the card never got (the machine fell behind).
  virtual uint64_t LostSamples() const { return 0; }
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual void Write(std::span<const int16_t> samples, int rate_hz) = 0;
};

}  // namespace sonotrace::platform
