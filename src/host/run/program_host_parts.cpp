/*
 * Turns the command line's card and audio choices into what the assembled PC takes: a card
 * configuration, and raw pointers to the inputs and output the card uses. The streams themselves
 * are owned by HostParts, so it has to outlive the machine. OpenAudio settles the inputs before
 * the output, and a single error string carries failure through its steps: text left in it at a
 * check ends the run, while a tolerated failure clears it first.
 */
#include "host/run/program_host_parts.h"

namespace sonotrace::host {
namespace {

// An audio file as an input; with `loop` it starts again at its end.
std::unique_ptr<platform::AudioInput> OpenFile(const std::filesystem::path& path, bool loop,
                                               std::string& error) {
  std::unique_ptr<platform::AudioInput> input = OpenAudioFileInput(path, kCardRateHz, error);
  if (!input || !loop) return input;
  // The path is captured by value because the reopening happens during playback, long after this
  // call has returned.
  return std::make_unique<LoopingInput>(std::move(input), [path] {
    std::string ignored;
    return OpenAudioFileInput(path, kCardRateHz, ignored);
  });
}

// Opens what one source hears. Returns null with `error` set when it cannot be opened.
std::unique_ptr<platform::AudioInput> OpenSource(const SourceInput& source, bool loop,
                                                 std::string& error) {
  if (source.kind == SourceInput::Kind::kFile) return OpenFile(source.name, loop, error);
  return OpenCaptureDevice(source.name, kCardRateHz, error);
}

}  // namespace

platform::Sb16Config CardConfigFor(const CardOptions& card, bool monitor) {
  platform::Sb16Config config;
  config.base_port = card.base_port;
  config.irq = card.irq ? *card.irq : platform::kNoIrq;
  config.dma8 = card.dma8;
  config.dma16 = card.dma16 ? *card.dma16 : platform::kNoDmaChannel;
  config.dsp_major = card.dsp_major;
  config.dsp_minor = card.dsp_minor;
  switch (card.dsp_reset) {
    case DspResetBehaviour::kNormal:
      config.reset_mode = platform::DspResetMode::kNormal;
      break;
    case DspResetBehaviour::kLate:
      config.reset_mode = platform::DspResetMode::kLate;
      break;
    case DspResetBehaviour::kNever:
      config.reset_mode = platform::DspResetMode::kNever;
      break;
  }
  config.monitor_input = monitor;
  return config;
}

bool ProgramHost::HostParts::OpenAudio(const HostOptions& options, std::string& error) {
  std::unique_ptr<platform::AudioInput> common;
  std::string no_input;  // why the default capture device could not be had
  // With --line alone, neither branch runs and the common input stays null, so the CD and
  // microphone get null pointers rather than a default device.
  if (options.input_file) {
    common = OpenFile(*options.input_file, options.loop, error);
  } else if (!options.line_input && !options.cd_input && !options.mic_input) {
    common = OpenCaptureDevice(options.audio_in_device, kCardRateHz, error);
    // Only the unnamed default device may be missing; a device the user named fails the run.
    if (!common && options.audio_in_device.empty()) {
      // No capture device on this host: the card hears silence, the program still runs.
      no_input = error;
      // Without this the check below would take the tolerated failure for a fatal one.
      error.clear();
      common = MakeSilenceInput();
    }
  }
  if (!error.empty()) {
    failure = "input-unreadable";
    return false;
  }
  if (common) counted = std::make_unique<CountingInput>(std::move(common));
  platform::AudioInput* fallback = counted.get();
  // Null can mean a source with nothing behind it or a failed open, so callers must look at the
  // error, not the pointer. A source with its own input bypasses the counter.
  auto source_input = [&](const std::optional<SourceInput>& source) -> platform::AudioInput* {
    if (!source) return fallback;
    auto input = OpenSource(*source, options.loop, error);
    if (!input) return nullptr;
    inputs.push_back(std::move(input));
    return inputs.back().get();
  };
  audio.line = source_input(options.line_input);
  // Stopping at the first failure keeps its message from being overwritten.
  if (error.empty()) audio.cd = source_input(options.cd_input);
  if (error.empty()) audio.mic = source_input(options.mic_input);
  if (!error.empty()) {
    failure = "input-unreadable";
    return false;
  }

  if (options.output_wav) {
    std::unique_ptr<WavFileOutput> wav =
        WavFileOutput::Create(options.output_wav->string(), kCardRateHz, &error);
    // The plain pointer stays valid after the move below, which passes on ownership and leaves the
    // object in place.
    wav_output = wav.get();
    wav_path = *options.output_wav;
    output = std::move(wav);
  } else if (!options.headless) {
    output = OpenPlaybackDevice(options.audio_out_device, kCardRateHz, error);
    if (!output && options.audio_out_device.empty()) {
      // Play to nowhere; said with the input in one line when neither device is there.
      SayOnStderr(no_input.empty() ? "no audio output (" + error + "): PLAY is silent"
                                   : "no audio device (" + no_input +
                                         "): the card hears silence and PLAY is silent");
      // Already said in the joint line, so the input message below must not repeat it.
      no_input.clear();
      error.clear();
    }
  }
  if (!no_input.empty()) {
    SayOnStderr("no audio input (" + no_input + "); the card hears silence");
  }
  if (!error.empty()) {
    failure = "output-unwritable";
    return false;
  }
  // Null here when a headless run has no --output-wav, or when the default playback device is
  // missing.
  audio.output = output.get();
  return true;
}

}  // namespace sonotrace::host
