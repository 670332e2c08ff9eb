// What the runner asks of the host's audio: an input or an output by what the user named.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/audio_io.h"

namespace sonotrace::host {

// An audio file of any format libsndfile reads, mono, at the card's rate (resampled).
std::unique_ptr<platform::AudioInput> OpenAudioFileInput(const std::filesystem::path& path,
                                                         int rate_hz, std::string& error);
// A capture device by name; empty: the default device.
std::unique_ptr<platform::AudioInput> OpenCaptureDevice(const std::string& device, int rate_hz,
                                                        std::string& error);
std::unique_ptr<platform::AudioInput> MakeSilenceInput();
// A playback device by name; empty: the default device.
std::unique_ptr<platform::AudioOutput> OpenPlaybackDevice(const std::string& device, int rate_hz,
                                                          std::string& error);
std::unique_ptr<platform::AudioOutput> OpenWavOutput(const std::filesystem::path& path, int rate_hz,
                                                     std::string& error);
// The capture and playback devices, one per line, for --list-devices.
std::string ListAudioDevices();

}  // namespace sonotrace::host
