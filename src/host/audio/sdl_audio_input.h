// A host capture device as the signal on a card input. SDL's audio thread only pushes the
// device's samples into a lock-free ring; the machine's thread takes them out, converts
// them to the card's rate and hands them to the card. A little latency is held in hand so
// that the device's bursts do not leave the card short; when it runs dry anyway, the card
// gets what there is (it pads with silence) and the latency builds up again.
#pragma once

#include <atomic>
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

class SdlAudioInput final : public platform::AudioInput {
 public:
  struct Options {
    std::string device;      // empty: the system's default capture device
    int device_rate_hz = 0;  // 0: the rate the device prefers
    int latency_ms = 40;
  };
  static std::unique_ptr<SdlAudioInput> Open(const Options& options, std::string* error);
  ~SdlAudioInput() override;
  SdlAudioInput(const SdlAudioInput&) = delete;
  SdlAudioInput& operator=(const SdlAudioInput&) = delete;

  // Starts the device; its samples count from here.
  void Start(int rate_hz) override;
  std::size_t Read(std::span<int16_t> out) override;
  bool Finished() const override { return false; }
  bool LiveCapture() const override { return true; }
  uint64_t LostSamples() const override { return dropped_samples(); }

  int device_rate_hz() const { return device_rate_hz_; }
  // Device samples lost because the ring was full (the machine did not read for a second).
  uint64_t dropped_samples() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  explicit SdlAudioInput(std::unique_ptr<SdlAudioSubsystem> subsystem);
  static void Callback(void* self, uint8_t* stream, int length_bytes);

  std::unique_ptr<SdlAudioSubsystem> subsystem_;
  uint32_t device_ = 0;
  int device_rate_hz_ = 0;
  std::size_t latency_samples_ = 0;  // at the device's rate
  std::optional<SpscRing<int16_t>> ring_;
  std::atomic<uint64_t> dropped_ = 0;

  std::optional<Resampler> resampler_;
  int card_rate_hz_ = 0;
  bool primed_ = false;
  std::vector<int16_t> popped_;
  std::vector<double> device_samples_;
  std::vector<double> pending_;  // at the card's rate, not yet read
  std::size_t pending_read_ = 0;
};

}  // namespace sonotrace::host
