/*
 * Starts SDL's audio subsystem for as long as a holder object lives, and lists device names while
 * holding it. Each successful Acquire is matched by one quit in the destructor.
 */
#include "host/audio/sdl_audio_devices.h"

#include <SDL.h>

#include "host/audio/alsa_messages.h"

namespace sonotrace::host {

std::unique_ptr<SdlAudioSubsystem> SdlAudioSubsystem::Acquire(std::string* error) {
  // Must precede the SDL call, whose driver start-up can already make ALSA print.
  SilenceAlsaMessages();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error != nullptr) *error = std::string("audio: ") + SDL_GetError();
    return nullptr;
  }
  return std::unique_ptr<SdlAudioSubsystem>(new SdlAudioSubsystem());
}

SdlAudioSubsystem::~SdlAudioSubsystem() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

std::optional<AudioDeviceNames> ListAudioDevices(std::string* error) {
  const auto subsystem = SdlAudioSubsystem::Acquire(error);
  if (!subsystem) return std::nullopt;
  AudioDeviceNames names;
  for (int capture = 0; capture <= 1; ++capture) {
    auto& list = capture ? names.capture : names.playback;
    // SDL may return -1 when it cannot tell the count; the loop then adds nothing.
    const int count = SDL_GetNumAudioDevices(capture);
    for (int i = 0; i < count; ++i) {
      const char* name = SDL_GetAudioDeviceName(i, capture);
      if (name != nullptr) list.emplace_back(name);
    }
  }
  return names;
}

}  // namespace sonotrace::host
