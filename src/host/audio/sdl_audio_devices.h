// SDL's audio subsystem for the audio backends, and the names of the host's audio devices
// (for --list-devices and for choosing one by name).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonotrace::host {

// Keeps SDL's audio subsystem initialised while held; SDL counts the holders, so the
// display and several audio backends can share it.
class SdlAudioSubsystem {
 public:
  // Nothing, with SDL's reason in `error`, when no audio driver can start.
  static std::unique_ptr<SdlAudioSubsystem> Acquire(std::string* error);
  ~SdlAudioSubsystem();
  SdlAudioSubsystem(const SdlAudioSubsystem&) = delete;
  SdlAudioSubsystem& operator=(const SdlAudioSubsystem&) = delete;

 private:
  SdlAudioSubsystem() = default;
};

struct AudioDeviceNames {
  std::vector<std::string> capture;
  std::vector<std::string> playback;
};

// The devices of the current audio driver; nothing when the audio subsystem cannot start.
std::optional<AudioDeviceNames> ListAudioDevices(std::string* error);

}  // namespace sonotrace::host
