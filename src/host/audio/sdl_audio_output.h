// A host playback device for the card's output. The machine's thread converts the card's
// samples to the device's rate and pushes them into a lock-free ring; SDL's audio thread
// only takes them out, and plays silence when there are none. Opening checks the device and
// closes it again: it is opened for good when the card first plays a sound, so that a run that
// never plays (or only monitors a silent input) has no audio thread waking at every buffer.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/audio/resampler.h"
#include "host/audio/sdl_audio_devices.h"
#include "host/audio/spsc_ring.h"
#include "platform/audio_io.h"

namespace sonotrace::host {

class SdlAudioOutput final : public platform::AudioOutput {
 public:
  struct Options {
    std::string device;      // empty: the system's default playback device
    int device_rate_hz = 0;  // 0: the rate the device prefers
  };
  static std::unique_ptr<SdlAudioOutput> Open(const Options& options, std::string* error);
  ~SdlAudioOutput() override;
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  // The first write that is not all silence opens and starts the device (a device that can no
  // longer be opened then drops what is written).
  void Write(std::span<const int16_t> samples, int rate_hz) override;
  // Pushes out what the resampler still holds and waits, at most `limit`, until the device
  // has taken every queued sample. Returns whether it did.
  bool Drain(std::chrono::milliseconds limit);

  int device_rate_hz() const { return device_rate_hz_; }
  std::size_t queued_samples() const { return ring_->Size(); }
  // Samples lost because the ring was full (output faster than the device plays it).
  uint64_t dropped_samples() const { return dropped_; }

 private:
  explicit SdlAudioOutput(std::unique_ptr<SdlAudioSubsystem> subsystem);
  static void Callback(void* self, uint8_t* stream, int length_bytes);
  // Opens the device again, in the format found at Open, and starts it.
  bool Start();
  void Push(std::span<const double> samples);

  std::unique_ptr<SdlAudioSubsystem> subsystem_;
  uint32_t device_ = 0;
  int device_rate_hz_ = 0;
  std::optional<SpscRing<int16_t>> ring_;
  std::optional<Resampler> resampler_;
  std::string device_name_;
  SDL_AudioSpec format_{};
  bool started_ = false;
  bool failed_ = false;
  uint64_t dropped_ = 0;
  std::vector<double> input_;
  std::vector<double> converted_;
  std::vector<int16_t> pcm_;
};

}  // namespace sonotrace::host
