/*
 * Ties each kind of audio source and sink to the class that implements it and hands it back behind
 * the platform interface, so callers need none of those classes' headers. The openers pass the
 * address of the caller's `error` string to the backends, which take a pointer. For the file and
 * capture inputs a null result means the reason is in `error`.
 */
#include "host/audio/audio_devices.h"

#include "host/audio/audio_file_input.h"
#include "host/audio/sdl_audio_devices.h"
#include "host/audio/sdl_audio_input.h"
#include "host/audio/sdl_audio_output.h"
#include "host/audio/silence_input.h"
#include "host/audio/wav_file_output.h"

namespace sonotrace::host {

std::unique_ptr<platform::AudioInput> OpenAudioFileInput(const std::filesystem::path& path,
                                                         int /*rate_hz*/, std::string& error) {
  // The file input resamples to whatever rate the card starts it with.
  return AudioFileInput::Open(path.string(), &error);
}

// The card's rate is not passed on: the device opens at a rate of its own, and SdlAudioInput
// builds its resampler in Start.
std::unique_ptr<platform::AudioInput> OpenCaptureDevice(const std::string& device, int /*rate_hz*/,
                                                        std::string& error) {
  SdlAudioInput::Options options;
  options.device = device;
  return SdlAudioInput::Open(options, &error);
}

std::unique_ptr<platform::AudioInput> MakeSilenceInput() {
  return std::make_unique<SilenceInput>();
}

std::unique_ptr<platform::AudioOutput> OpenPlaybackDevice(const std::string& device,
                                                          int /*rate_hz*/, std::string& error) {
  SdlAudioOutput::Options options;
  options.device = device;
  return SdlAudioOutput::Open(options, &error);
}

std::unique_ptr<platform::AudioOutput> OpenWavOutput(const std::filesystem::path& path, int rate_hz,
                                                     std::string& error) {
  return WavFileOutput::Create(path.string(), rate_hz, &error);
}

std::string ListAudioDevices() {
  std::string error;
  // The argument selects the overload of sdl_audio_devices.h, not this function again.
  const auto names = host::ListAudioDevices(&error);
  if (!names) return "no audio devices: " + error + "\n";
  std::string text = "capture devices:\n";
  for (const std::string& name : names->capture) text += "  " + name + "\n";
  text += "playback devices:\n";
  for (const std::string& name : names->playback) text += "  " + name + "\n";
  return text;
}

}  // namespace sonotrace::host
