#include "host/runner.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "host/audio_devices.h"
#include "host/counting_input.h"
#include "host/display_choice.h"
#include "host/headless_display.h"
#include "host/machine_options.h"
#include "host/png_writer.h"
#include "host/run_reports.h"
#include "host/signals.h"
#include "host/text_screen_dump.h"
#include "platform/assembled_pc.h"
#include "platform/bios/key_codes.h"
#include "platform/script/event_script.h"
#include "platform/script/script_player.h"
#include "program/program.h"
#include "startup/program_flow.h"

namespace sonotrace::host {
namespace {

constexpr int kCardRateHz = 6144;
// Frames reach the window at most this often, in host time.
constexpr auto kFrameInterval = std::chrono::microseconds(1'000'000 / 60);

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

// The host side of one run: audio inputs and output, display, reports.
struct HostParts {
  std::vector<std::unique_ptr<platform::AudioInput>> inputs;
  std::unique_ptr<CountingInput> counted;  // the comparison's input, counted for reports
  std::unique_ptr<platform::AudioOutput> output;
  platform::Sb16Audio audio;
  DisplayChoice display;
};

// Opens what one source hears. Returns null with `error` set when it cannot be opened.
std::unique_ptr<platform::AudioInput> OpenSource(const SourceInput& source, std::string& error) {
  if (source.kind == SourceInput::Kind::kFile) {
    return OpenAudioFileInput(source.name, kCardRateHz, error);
  }
  return OpenCaptureDevice(source.name, kCardRateHz, error);
}

bool OpenAudio(const HostOptions& options, HostParts& parts, std::string& error) {
  std::unique_ptr<platform::AudioInput> common;
  if (options.input_file) {
    common = OpenAudioFileInput(*options.input_file, kCardRateHz, error);
  } else if (!options.line_input && !options.cd_input && !options.mic_input) {
    common = OpenCaptureDevice(options.audio_in_device, kCardRateHz, error);
    if (!common && options.audio_in_device.empty()) {
      // No capture device on this host: the card hears silence, the program still runs.
      std::cerr << "sonotrace: no audio input (" << error << "); the card hears silence\n";
      error.clear();
      common = MakeSilenceInput();
    }
  }
  if (!error.empty()) return false;
  if (common) {
    parts.counted = std::make_unique<CountingInput>(std::move(common));
  }
  platform::AudioInput* fallback = parts.counted.get();
  auto source_input = [&](const std::optional<SourceInput>& source) -> platform::AudioInput* {
    if (!source) return fallback;
    auto input = OpenSource(*source, error);
    if (!input) return nullptr;
    parts.inputs.push_back(std::move(input));
    return parts.inputs.back().get();
  };
  parts.audio.line = source_input(options.line_input);
  if (!error.empty()) return false;
  parts.audio.cd = source_input(options.cd_input);
  if (!error.empty()) return false;
  parts.audio.mic = source_input(options.mic_input);
  if (!error.empty()) return false;

  if (options.output_wav) {
    parts.output = OpenWavOutput(*options.output_wav, kCardRateHz, error);
  } else if (!options.headless) {
    parts.output = OpenPlaybackDevice(options.audio_out_device, kCardRateHz, error);
    if (!parts.output && options.audio_out_device.empty()) error.clear();  // play to nowhere
  }
  if (!error.empty()) return false;
  parts.audio.output = parts.output.get();
  return true;
}

bool LoadScript(const HostOptions& options, platform::Machine& machine,
                std::vector<platform::ScriptEvent>& events, std::string& error) {
  if (!options.script_file) return true;
  try {
    events = platform::LoadEventScript(*options.script_file);
  } catch (const platform::ScriptError& e) {
    error = e.what();
    return false;
  }
  platform::PlayEventScript(events, machine.events(), machine);
  return true;
}

// A headless run with nobody at a terminal: waits for a key must end at once.
bool BatchRun(const HostOptions& options, const DisplayChoice& display) {
  return display.headless && !options.script_file && isatty(STDIN_FILENO) == 0;
}

}  // namespace

int RunOnVirtualPc(const HostOptions& options) {
  HostParts parts;
  std::string error;
  if (!OpenAudio(options, parts, error)) {
    std::cerr << "sonotrace: " << error << "\n";
    return 0;
  }

  platform::AssembledPcConfig config;
  config.machine = MachineConfigFromOptions(options);
  // File input is compared as fast as the processor allows; live input in host time.
  config.machine.time_mode = (options.input_file && !options.realtime) ? platform::TimeMode::kFile
                                                                       : platform::TimeMode::kLive;
  config.card = CardConfigFor(options.card, options.monitor);
  config.audio = parts.audio;
  platform::AssembledPc pc(config);
  platform::Machine& machine = pc.machine();
  for (const platform::DosFault& fault : options.dos_faults) machine.dos().InjectFault(fault);

  std::vector<platform::ScriptEvent> script;
  if (!LoadScript(options, machine, script, error)) {
    std::cerr << "sonotrace: " << error << "\n";
    return 0;
  }

  parts.display = ChooseDisplay(options.headless, options.scale);
  if (!options.headless && parts.display.headless && !parts.display.reason.empty()) {
    std::cerr << "sonotrace: no window (" << parts.display.reason << "), running headless\n";
  }
  const bool batch = BatchRun(options, parts.display);

  RunReports reports([&parts] { return parts.counted ? parts.counted->samples_read() : 0; },
                     kCardRateHz);
  if ((options.report_file && !reports.OpenReport(*options.report_file)) ||
      (options.likeness_file && !reports.OpenLikeness(*options.likeness_file))) {
    std::cerr << "sonotrace: " << reports.error() << "\n";
    return 0;
  }

  InstallSignalHandlers();
  platform::Frame frame;
  auto last_present = std::chrono::steady_clock::now() - kFrameInterval;
  const Program* running = nullptr;  // the program's records, while it runs
  machine.SetHostPoll([&] {
    if (TakeSignalQuit()) machine.RequestQuit();
    const auto now = std::chrono::steady_clock::now();
    if (!parts.display.headless && now - last_present >= kFrameInterval && pc.FrameChanged()) {
      pc.Render(frame);
      parts.display.display->Present(frame);
      last_present = now;
    }
    // In RUS mode the remark editor maps the US key positions to Cyrillic letters itself.
    parts.display.display->SetUsKeyPositions(running != nullptr &&
                                             running->screen.cyrillic_mode == 1);
    parts.display.display->Pump(machine);
    // Nobody can press a key in a batch run, so every wait for a key ends at once: the
    // keyboard holds an Enter whenever it is empty.
    if (batch && machine.ReadWord(platform::kBiosKeyboardHead) ==
                     machine.ReadWord(platform::kBiosKeyboardTail)) {
      machine.KeyPressed(platform::keys::kEnter);
    }
  });

  const int exit_code = machine.Run([&](platform::Pc& cpu) {
    Program program(cpu);
    program.observer = &reports;
    running = &program;
    struct Forget {
      const Program*& running;
      ~Forget() { running = nullptr; }
    } forget{running};
    RunProgram(program);
  });
  if (!reports.Finish()) std::cerr << "sonotrace: " << reports.error() << "\n";

  pc.Render(frame);
  parts.display.display->Present(frame);
  if (options.screenshot_png && !WritePng(frame, options.screenshot_png->string())) {
    std::cerr << "sonotrace: cannot write " << options.screenshot_png->string() << "\n";
  }
  if (parts.display.headless && pc.video_bios().mode() == platform::VideoBios::kTextMode) {
    const auto cells = machine.Ram(platform::AssembledPc::kTextMemory, 80 * 25 * 2);
    std::cout << DumpTextScreen(cells);
  }
  return exit_code;
}

}  // namespace sonotrace::host
