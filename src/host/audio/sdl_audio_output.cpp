#include "host/audio/sdl_audio_output.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

namespace sonotrace::host {
namespace {
constexpr int kPreferredRateHz = 48000;
// SDL's audio thread wakes once a buffer, also while it plays silence (the main screen's
// monitored input): 2048 frames (43 ms at 48 kHz) wake it 23 times a second, not 94. The
// samples played are the same; they reach the speaker a buffer later.
constexpr Uint16 kDeviceBufferFrames = 2048;
constexpr int kRingSeconds = 2;
constexpr int kLargestRateHz = 192000;
constexpr auto kDrainPoll = std::chrono::milliseconds(2);
}  // namespace

SdlAudioOutput::SdlAudioOutput(std::unique_ptr<SdlAudioSubsystem> subsystem)
    : subsystem_(std::move(subsystem)) {}

std::unique_ptr<SdlAudioOutput> SdlAudioOutput::Open(const Options& options, std::string* error) {
  auto subsystem = SdlAudioSubsystem::Acquire(error);
  if (!subsystem) return nullptr;
  std::unique_ptr<SdlAudioOutput> output(new SdlAudioOutput(std::move(subsystem)));
  SDL_AudioSpec want{};
  want.freq = options.device_rate_hz > 0 ? options.device_rate_hz : kPreferredRateHz;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kDeviceBufferFrames;
  want.callback = &SdlAudioOutput::Callback;
  want.userdata = output.get();
  SDL_AudioSpec have{};
  const int allowed = options.device_rate_hz > 0 ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE;
  output->ring_.emplace(
      static_cast<std::size_t>(kRingSeconds * std::max(want.freq, kLargestRateHz)));
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(
      options.device.empty() ? nullptr : options.device.c_str(), 0, &want, &have, allowed);
  if (device == 0) {
    if (error != nullptr) {
      *error = "audio output " +
               (options.device.empty() ? std::string("(default)") : options.device) + ": " +
               SDL_GetError();
    }
    return nullptr;
  }
  output->device_rate_hz_ = have.freq;
  // Opened to learn that it works and at what rate; closed again until the card first plays,
  // since an open device's thread wakes at every buffer even while it plays silence.
  SDL_CloseAudioDevice(device);
  output->device_name_ = options.device;
  output->format_ = want;
  output->format_.freq = have.freq;
  return output;
}

bool SdlAudioOutput::Start() {
  // At the rate found at the opening, so that the resampler's rate stays right.
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(device_name_.empty() ? nullptr : device_name_.c_str(), 0, &format_,
                                &have, 0);
  if (device_ == 0) return false;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

SdlAudioOutput::~SdlAudioOutput() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
}

void SdlAudioOutput::Callback(void* self, uint8_t* stream, int length_bytes) {
  auto* output = static_cast<SdlAudioOutput*>(self);
  std::array<int16_t, kDeviceBufferFrames> chunk{};
  auto remaining = static_cast<std::size_t>(length_bytes) / sizeof(int16_t);
  while (remaining > 0) {
    const std::size_t want = std::min(remaining, chunk.size());
    const std::size_t got = output->ring_->Pop(std::span<int16_t>(chunk.data(), want));
    std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(got),
              chunk.begin() + static_cast<std::ptrdiff_t>(want), int16_t{0});
    std::memcpy(stream, chunk.data(), want * sizeof(int16_t));
    stream += want * sizeof(int16_t);
    remaining -= want;
  }
}

void SdlAudioOutput::Write(std::span<const int16_t> samples, int rate_hz) {
  // Until the card plays something, its silence (a monitored input that is silent) is what a
  // device not yet opened plays as well.
  if (!started_ && std::ranges::all_of(samples, [](int16_t sample) { return sample == 0; })) {
    return;
  }
  if (!started_) {
    started_ = true;
    failed_ = !Start();
  }
  if (!resampler_ || resampler_->input_rate_hz() != rate_hz) {
    if (resampler_) {
      converted_.clear();
      resampler_->Flush(converted_);
      Push(converted_);
    }
    resampler_.emplace(rate_hz, device_rate_hz_);
  }
  input_.resize(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) input_[i] = FromPcm16(samples[i]);
  converted_.clear();
  resampler_->Process(input_, converted_);
  Push(converted_);
}

void SdlAudioOutput::Push(std::span<const double> samples) {
  if (failed_) {
    // The device could not be opened again at the first write: what it would play is lost.
    dropped_ += samples.size();
    return;
  }
  pcm_.resize(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) pcm_[i] = ToPcm16(samples[i]);
  const std::size_t pushed = ring_->Push(pcm_);
  dropped_ += pcm_.size() - pushed;
}

bool SdlAudioOutput::Drain(std::chrono::milliseconds limit) {
  if (resampler_) {
    converted_.clear();
    resampler_->Flush(converted_);
    Push(converted_);
    resampler_.reset();
  }
  if (failed_) return false;  // what was written is lost
  if (!started_) return ring_->Size() == 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (ring_->Size() > 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kDrainPoll);
  }
  return true;
}

}  // namespace sonotrace::host
