#include "host/audio/sdl_audio_input.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace sonotrace::host {
namespace {
constexpr int kPreferredRateHz = 48000;
// SDL's capture thread wakes once a buffer: 1024 frames (21 ms at 48 kHz) wake it 47 times a
// second, not 94, and a buffer still comes well within the input's latency (40 ms by
// default), so the card's blocks are taken as before.
constexpr Uint16 kDeviceBufferFrames = 1024;
constexpr int kRingSeconds = 1;
constexpr std::size_t kPopChunk = 2048;
// More than this many card samples in hand means the machine stopped reading for a while:
// the oldest are dropped so the input stays live.
constexpr int kMaxPendingSeconds = 1;
}  // namespace

SdlAudioInput::SdlAudioInput(std::unique_ptr<SdlAudioSubsystem> subsystem)
    : subsystem_(std::move(subsystem)) {}

std::unique_ptr<SdlAudioInput> SdlAudioInput::Open(const Options& options, std::string* error) {
  auto subsystem = SdlAudioSubsystem::Acquire(error);
  if (!subsystem) return nullptr;
  std::unique_ptr<SdlAudioInput> input(new SdlAudioInput(std::move(subsystem)));

  SDL_AudioSpec want{};
  want.freq = options.device_rate_hz > 0 ? options.device_rate_hz : kPreferredRateHz;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kDeviceBufferFrames;
  want.callback = &SdlAudioInput::Callback;
  want.userdata = input.get();
  SDL_AudioSpec have{};
  const int allowed = options.device_rate_hz > 0 ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE;
  // The ring must exist before the device can call back; size it for the largest rate.
  input->ring_.emplace(static_cast<std::size_t>(kRingSeconds * std::max(want.freq, 192000)));
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(
      options.device.empty() ? nullptr : options.device.c_str(), 1, &want, &have, allowed);
  if (device == 0) {
    if (error != nullptr) {
      *error = "audio input " +
               (options.device.empty() ? std::string("(default)") : options.device) + ": " +
               SDL_GetError();
    }
    return nullptr;
  }
  input->device_ = device;
  input->device_rate_hz_ = have.freq;
  input->latency_samples_ = static_cast<std::size_t>(have.freq) *
                            static_cast<std::size_t>(std::max(options.latency_ms, 0)) / 1000;
  input->popped_.resize(kPopChunk);
  input->device_samples_.resize(kPopChunk);
  return input;
}

SdlAudioInput::~SdlAudioInput() {
  // Closing waits for the audio thread, which must not touch the ring afterwards.
  if (device_ != 0) SDL_CloseAudioDevice(device_);
}

void SdlAudioInput::Callback(void* self, uint8_t* stream, int length_bytes) {
  auto* input = static_cast<SdlAudioInput*>(self);
  std::array<int16_t, kDeviceBufferFrames> chunk{};
  auto remaining = static_cast<std::size_t>(length_bytes) / sizeof(int16_t);
  while (remaining > 0) {
    const std::size_t n = std::min(remaining, chunk.size());
    std::memcpy(chunk.data(), stream, n * sizeof(int16_t));
    stream += n * sizeof(int16_t);
    remaining -= n;
    const std::size_t pushed = input->ring_->Push(std::span<const int16_t>(chunk.data(), n));
    if (pushed < n) input->dropped_.fetch_add(n - pushed, std::memory_order_relaxed);
  }
}

void SdlAudioInput::Start(int rate_hz) {
  card_rate_hz_ = rate_hz;
  resampler_.emplace(device_rate_hz_, rate_hz);
  SDL_PauseAudioDevice(device_, 0);
}

std::size_t SdlAudioInput::Read(std::span<int16_t> out) {
  if (!resampler_) return 0;
  if (!primed_) {
    if (ring_->Size() < latency_samples_) return 0;
    primed_ = true;
  }
  while (true) {
    const std::size_t n = ring_->Pop(popped_);
    if (n == 0) break;
    for (std::size_t i = 0; i < n; ++i) device_samples_[i] = FromPcm16(popped_[i]);
    resampler_->Process(std::span<const double>(device_samples_.data(), n), pending_);
    if (n < popped_.size()) break;
  }
  std::size_t available = pending_.size() - pending_read_;
  const auto max_pending = static_cast<std::size_t>(kMaxPendingSeconds * card_rate_hz_);
  if (available > max_pending + out.size()) {
    pending_read_ += available - max_pending - out.size();
    available = max_pending + out.size();
  }
  const std::size_t given = std::min(out.size(), available);
  for (std::size_t i = 0; i < given; ++i) out[i] = ToPcm16(pending_[pending_read_ + i]);
  pending_read_ += given;
  if (given < out.size()) primed_ = false;  // ran dry: let the latency build up again
  if (pending_read_ > pending_.size() / 2) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pending_read_));
    pending_read_ = 0;
  }
  return given;
}

}  // namespace sonotrace::host
