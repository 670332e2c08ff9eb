#include "host/run/program_host.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <span>

#include "host/audio/audio_devices.h"
#include "host/audio/counting_input.h"
#include "host/audio/looping_input.h"
#include "host/audio/wav_file_output.h"
#include "host/cli/machine_options.h"
#include "host/cli/script_file.h"
#include "host/cli/shown_text.h"
#include "host/display/display_choice.h"
#include "host/display/sdl_window.h"
#include "host/display/terminal_keys.h"
#include "host/display/text_screen_dump.h"
#include "host/run/host_wakeup.h"
#include "host/run/signals.h"
#include "host/run/system_host_time.h"
#include "platform/bios/key_codes.h"
#include "platform/script/event_script.h"
#include "platform/script/script_player.h"
#include "startup/program_flow.h"

namespace sonotrace::host {
namespace {

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;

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

// An audio file as an input; with `loop` it starts again at its end.
std::unique_ptr<platform::AudioInput> OpenFile(const std::filesystem::path& path, bool loop,
                                               std::string& error) {
  std::unique_ptr<platform::AudioInput> input = OpenAudioFileInput(path, kCardRateHz, error);
  if (!input || !loop) return input;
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

bool AnswerKeyWait(platform::Machine& machine) {
  if (machine.ReadWord(platform::kBiosKeyboardHead) !=
      machine.ReadWord(platform::kBiosKeyboardTail)) {
    return false;
  }
  machine.KeyPressed(platform::keys::kEnter);
  return true;
}

// The host side of a command-line run: audio inputs and output, the script, the display.
// How often a headless run in a terminal reads its keys and looks for a wait on the screen.
constexpr auto kTerminalPollInterval = std::chrono::milliseconds(20);

struct ProgramHost::HostParts {
  std::vector<std::unique_ptr<platform::AudioInput>> inputs;
  std::unique_ptr<CountingInput> counted;  // the comparison's input, counted for reports
  std::unique_ptr<platform::AudioOutput> output;
  WavFileOutput* wav_output = nullptr;  // `output` when it is --output-wav
  std::filesystem::path wav_path;
  bool wav_failure_told = false;
  platform::Sb16Audio audio;
  std::vector<platform::ScriptEvent> script;
  DisplayChoice display;
  std::chrono::steady_clock::time_point last_present;
  std::unique_ptr<TerminalKeys> terminal;  // a headless run's terminal, when it has one
  std::chrono::steady_clock::time_point last_terminal_poll;
  std::vector<int> woken_by;  // the descriptors the host's sleep watches for this run

  HostParts() = default;
  HostParts(const HostParts&) = delete;
  HostParts& operator=(const HostParts&) = delete;
  ~HostParts() {
    for (const int fd : woken_by) StopWatchingForWake(fd);
  }
  void WakeOn(int fd) {
    if (fd < 0) return;
    WatchForWake(fd);
    woken_by.push_back(fd);
  }
  bool OpenAudio(const HostOptions& options, std::string& error);
  std::string failure;  // what OpenAudio could not open, as a run's ending names it
};

bool ProgramHost::HostParts::OpenAudio(const HostOptions& options, std::string& error) {
  std::unique_ptr<platform::AudioInput> common;
  std::string no_input;  // why the default capture device could not be had
  if (options.input_file) {
    common = OpenFile(*options.input_file, options.loop, error);
  } else if (!options.line_input && !options.cd_input && !options.mic_input) {
    common = OpenCaptureDevice(options.audio_in_device, kCardRateHz, error);
    if (!common && options.audio_in_device.empty()) {
      // No capture device on this host: the card hears silence, the program still runs.
      no_input = error;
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
  auto source_input = [&](const std::optional<SourceInput>& source) -> platform::AudioInput* {
    if (!source) return fallback;
    auto input = OpenSource(*source, options.loop, error);
    if (!input) return nullptr;
    inputs.push_back(std::move(input));
    return inputs.back().get();
  };
  audio.line = source_input(options.line_input);
  if (error.empty()) audio.cd = source_input(options.cd_input);
  if (error.empty()) audio.mic = source_input(options.mic_input);
  if (!error.empty()) {
    failure = "input-unreadable";
    return false;
  }

  if (options.output_wav) {
    std::unique_ptr<WavFileOutput> wav =
        WavFileOutput::Create(options.output_wav->string(), kCardRateHz, &error);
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
  audio.output = output.get();
  return true;
}

// Hands every report to several observers, and tells the host when the main screen is built.
class ProgramHost::ObserverFanOut final : public ProgramObserver {
 public:
  ObserverFanOut(const std::vector<ProgramObserver*>& observers, ProgramHost& host)
      : observers_(observers), host_(host) {}
  void ComparisonStep(std::span<const uint8_t> likeness) override {
    for (ProgramObserver* observer : observers_) observer->ComparisonStep(likeness);
  }
  void Coincidence(uint8_t slot, uint8_t pattern, uint8_t likeness) override {
    for (ProgramObserver* observer : observers_) observer->Coincidence(slot, pattern, likeness);
  }
  void MainScreenShown() override {
    for (ProgramObserver* observer : observers_) observer->MainScreenShown();
    host_.SayEmptySource();
    host_.MainScreenShown();
  }
  void Stopped(StopKind kind, std::string_view message) override {
    for (ProgramObserver* observer : observers_) observer->Stopped(kind, message);
    host_.Stopped(kind, message);
  }
  void ComparisonStarts() override {
    for (ProgramObserver* observer : observers_) observer->ComparisonStarts();
    host_.ComparisonStarts();
  }
  void RecordingStarts() override {
    for (ProgramObserver* observer : observers_) observer->RecordingStarts();
    host_.RecordingStarts();
  }
  void VoiceTestStarts() override {
    for (ProgramObserver* observer : observers_) observer->VoiceTestStarts();
    host_.VoiceTestStarts();
  }
  void WaitsForKey() override {
    for (ProgramObserver* observer : observers_) observer->WaitsForKey();
    host_.WaitsForKey();
  }

 private:
  const std::vector<ProgramObserver*>& observers_;
  ProgramHost& host_;
};

ProgramHost::ProgramHost(const platform::AssembledPcConfig& config)
    : ProgramHost(config, nullptr) {}

ProgramHost::ProgramHost(const platform::AssembledPcConfig& config,
                         std::unique_ptr<HostParts> parts)
    : parts_(std::move(parts)), pc_(config) {}

ProgramHost::~ProgramHost() = default;

std::unique_ptr<ProgramHost> ProgramHost::ForRun(const HostOptions& options, std::string& error,
                                                 std::string* failure) {
  auto parts = std::make_unique<HostParts>();
  if (!parts->OpenAudio(options, error)) {
    if (failure != nullptr) *failure = parts->failure;
    return nullptr;
  }

  DisplayChoice display = ChooseDisplay(options.headless, options.scale);
  if (!options.headless && display.headless && !display.reason.empty()) {
    SayOnStderr("no window (" + display.reason + "), running headless");
  }

  platform::AssembledPcConfig config;
  config.machine = MachineConfigFromOptions(options);
  // A headless run scans file input as fast as the processor allows (unless --realtime); a
  // window shows it at its own pace (unless --fast). Live input runs in host time.
  const bool fast = display.headless ? !options.realtime : options.fast;
  config.machine.time_mode =
      options.input_file && fast ? platform::TimeMode::kFile : platform::TimeMode::kLive;
  // Steps are computed ahead only where the input is scanned as fast as it comes and is
  // already there: a paced run has time to spare, and reading ahead of a pipe or FIFO would
  // wait for its coming seconds, holding back results a reader of the run's outputs (a
  // broker, an event hook, a scan fed as it records) gets at once today.
  std::error_code not_a_file;
  config.machine.capture_lookahead =
      options.batch && config.machine.time_mode == platform::TimeMode::kFile &&
      options.input_file && std::filesystem::is_regular_file(*options.input_file, not_a_file);
  // In a window the end of the input ends a comparison but not the program.
  config.machine.input_end_quits = display.headless;
  config.card = CardConfigFor(options.card, options.monitor);
  config.audio = parts->audio;
  parts->display = std::move(display);
  HostParts& host_parts = *parts;
  std::unique_ptr<ProgramHost> host(new ProgramHost(config, std::move(parts)));
  platform::Machine& machine = host->machine();
  for (const platform::DosFault& fault : options.dos_faults) machine.dos().InjectFault(fault);

  if (options.script_file) {
    try {
      host_parts.script = LoadEventScript(*options.script_file);
    } catch (const platform::ScriptError& e) {
      error = e.what();
      if (failure != nullptr) *failure = "bad-script";
      return nullptr;
    }
    platform::PlayEventScript(host_parts.script, machine.events(), machine);
  }

  // A headless run with nobody at a terminal: waits for a key must end at once, and the main
  // screen is left through EXIT (after the input, when it is a file that ends).
  host->AnswerKeyWaits(host_parts.display.headless && !options.script_file &&
                       isatty(STDIN_FILENO) == 0);
  // A headless run in a terminal takes its keys from there.
  if (host_parts.display.headless && !options.script_file) {
    host_parts.terminal = TerminalKeys::Open(STDIN_FILENO);
  }
  host->input_ends_ = options.input_file.has_value() && !options.loop;
  host->WatchSignals(true);
  return host;
}

std::unique_ptr<ProgramHost> ProgramHost::ForLibraryCommand(const HostOptions& options,
                                                            platform::TimeMode time_mode) {
  platform::AssembledPcConfig config;
  config.machine = MachineConfigFromOptions(options);
  config.machine.time_mode = time_mode;
  config.machine.mouse_present = false;
  config.machine.command_tail.clear();
  auto host = std::make_unique<ProgramHost>(config);
  host->AnswerKeyWaits(true);
  return host;
}

void ProgramHost::AddObserver(ProgramObserver* observer) {
  if (observer != nullptr) observers_.push_back(observer);
}

ProgramObserver* ProgramHost::Observer() {
  // The batch rule needs to hear of the main screen, so it always goes through the fan-out.
  const bool terminal = parts_ != nullptr && parts_->terminal;
  if (observers_.empty() && !answer_key_waits_ && !terminal) return nullptr;
  if (observers_.size() == 1 && !answer_key_waits_ && !terminal) return observers_.front();
  if (!fan_out_) fan_out_ = std::make_unique<ObserverFanOut>(observers_, *this);
  return fan_out_.get();
}

void ProgramHost::WaitsForKey() {
  // Nobody would know the run waits: a headless screen shows nothing. What the screen shows
  // comes first, so the user knows what the key answers.
  if (parts_ != nullptr && parts_->terminal) {
    if (!pending_stop_.empty()) {
      SayOnStderr(pending_stop_);
      said_.push_back(pending_stop_);
    }
    std::cerr << "sonotrace: the program waits for a key: press one here\n";
  }
  pending_stop_.clear();
}

bool ProgramHost::AlreadySaid(const std::string& message) const {
  return std::find(said_.begin(), said_.end(), message) != said_.end();
}

void ProgramHost::Stopped(StopKind kind, std::string_view message) {
  if (kind != StopKind::kNotice) pending_stop_ = message;
}

void ProgramHost::VoiceTestStarts() {
  SayEmptySource();
  if (parts_ == nullptr || !parts_->terminal) return;
  std::cerr << "sonotrace: the voice test plays its sample again and again until a key ends "
               "it; the program waits for a key: press one here\n";
}

void ProgramHost::ComparisonStarts() {
  SayEmptySource();
  if (!machine().InputEnded() || parts_ == nullptr) return;
  std::cerr << "sonotrace: COMPARE: the input has ended, so the comparison ends at once "
               "(--loop repeats a file input)\n";
}

void ProgramHost::RecordingStarts() {
  if (!machine().InputEnded() || parts_ == nullptr) return;
  std::cerr << "sonotrace: RECORD: the input has ended, so the pattern holds silence, which "
               "a comparison refuses (--loop repeats a file input)\n";
}

void ProgramHost::SayInputEnded() {
  if (input_end_said_ || parts_ == nullptr || parts_->display.headless) return;
  input_end_said_ = true;
  std::cerr << "sonotrace: the input file has ended; the card hears silence until the program "
               "ends (--loop repeats it)\n";
  parts_->display.display->SetTitle(std::string(SdlWindow::kTitle) + " - the input has ended");
}

void ProgramHost::SayEmptySource() {
  if (empty_source_said_ || parts_ == nullptr || running_ == nullptr) return;
  empty_source_said_ = true;
  const platform::Sb16Audio& audio = parts_->audio;
  const uint8_t source = running_->settings.source;
  const struct {
    uint8_t source;
    platform::AudioInput* input;
    const char* name;
    const char* option;
  } sources[] = {{kSourceLineIn, audio.line, "line-in", "--line"},
                 {kSourceCd, audio.cd, "CD", "--cd"},
                 {kSourceMicrophone, audio.mic, "microphone", "--mic"}};
  for (const auto& entry : sources) {
    if (entry.source != source || entry.input != nullptr) continue;
    std::cerr << "sonotrace: the selected source, " << entry.name << ", has nothing behind it (no "
              << entry.option << "=, no --input): the card hears silence there\n";
  }
}

void ProgramHost::MainScreenShown() {
  if (!answer_key_waits_) return;
  // On the main screen a key is a command: the batch Enter would activate the focused item.
  // The host takes back the Enter it may have typed and types no more; nobody is there to
  // use the menu, so the run leaves through EXIT, once the input has ended when it is a file.
  answer_key_waits_ = false;
  platform::Machine& m = machine();
  m.WriteWord(platform::kBiosKeyboardTail, m.ReadWord(platform::kBiosKeyboardHead));
  if (!input_ends_) m.RequestQuit();
}

void ProgramHost::InstallHostPoll() {
  platform::DisplayBackend* display = parts_ != nullptr ? parts_->display.display.get() : nullptr;
  if (!watch_signals_ && display == nullptr && polls_.empty() && !answer_key_waits_) return;
  if (watch_signals_) EnsureSignalHandlers();
  const bool windowed = display != nullptr && !parts_->display.headless;
  const auto frame_interval = std::chrono::nanoseconds(
      display != nullptr ? display->PresentIntervalNanos() : 1'000'000'000 / 60);
  if (parts_ != nullptr) parts_->last_present = std::chrono::steady_clock::now() - frame_interval;
  // A live wait may sleep until its next event when every input of this poll wakes the
  // sleep: signals interrupt it, the terminal and the window's connection are watched, the
  // script's events are the machine's own; added polls may look for anything, so not then.
  bool input_wakes = polls_.empty();
  const int display_input = display != nullptr ? display->InputDescriptor() : -1;
  if (display_input == platform::DisplayBackend::kInputUnseen) input_wakes = false;
  const int terminal_fd = parts_ != nullptr && parts_->terminal ? parts_->terminal->fd() : -1;
  if (parts_ != nullptr) {
    parts_->WakeOn(display_input);
    parts_->WakeOn(terminal_fd);
  }
  machine().SetHostPoll(
      [this, display, windowed, frame_interval, terminal_fd] {
        platform::Machine& m = machine();
        if (watch_signals_ && TakeSignalQuit()) m.RequestQuit();
        if (display != nullptr) {
          const auto now = std::chrono::steady_clock::now();
          if (windowed && pc_.FrameChanged()) {
            const auto since = now - parts_->last_present;
            if (since >= frame_interval) {
              pc_.Render(frame_);
              display->Present(frame_);
              parts_->last_present = now;
            } else {
              // Shown when the display's interval has passed, even if the machine sleeps.
              m.PollHostAgainIn(
                  std::chrono::duration_cast<std::chrono::nanoseconds>(frame_interval - since)
                      .count());
            }
          }
          // In RUS mode the remark editor maps the US key positions to Cyrillic letters
          // itself.
          display->SetUsKeyPositions(running_ != nullptr && running_->screen.cyrillic_mode == 1);
          display->Pump(m);
          if (const int64_t again = display->PumpAgainInNanos(); again >= 0) {
            m.PollHostAgainIn(again);
          }
        }
        for (const auto& poll : polls_) poll();
        if (!input_end_said_ && m.InputEnded()) SayInputEnded();
        // An output file that cannot be written ends the run, as the reports do.
        if (parts_ != nullptr && parts_->wav_output != nullptr && !parts_->wav_output->ok() &&
            !parts_->wav_failure_told) {
          parts_->wav_failure_told = true;
          m.RequestQuit();
        }
        if (parts_ != nullptr && parts_->terminal) {
          const auto now = std::chrono::steady_clock::now();
          // A key that woke the sleep is read at once; else the terminal is asked now and
          // then while the program computes.
          if (TakeWokenBy(terminal_fd) ||
              now - parts_->last_terminal_poll >= kTerminalPollInterval) {
            parts_->last_terminal_poll = now;
            parts_->terminal->Poll(m);
          }
        }
        if (answer_key_waits_) AnswerKeyWait(m);
      },
      input_wakes);
}

int ProgramHost::Run(platform::Pc* through) {
  program_ = std::make_unique<Program>(through != nullptr ? *through : machine());
  return Run(*program_);
}

int ProgramHost::Run(Program& program) {
  InstallHostPoll();
  if (ProgramObserver* observer = Observer()) program.observer = observer;
  running_ = &program;
  struct Forget {
    const Program*& running;
    ~Forget() { running = nullptr; }
  } forget{running_};
  exit_code_ = machine().Run([&program](platform::Pc&) { RunProgram(program); });
  return *exit_code_;
}

int ProgramHost::RunBody(const std::function<void(platform::Pc&)>& body) {
  InstallHostPoll();
  exit_code_ = machine().Run(body);
  return *exit_code_;
}

std::size_t ProgramHost::input_samples_read() const {
  if (parts_ == nullptr || !parts_->counted) return 0;
  // Samples read only for the program's steps computed ahead are not taken yet.
  const int64_t taken = parts_->counted->samples_read() - pc_.card().SamplesReadAhead();
  return static_cast<std::size_t>(std::max<int64_t>(taken, 0));
}

uint64_t ProgramHost::lost_input_samples() const {
  if (parts_ == nullptr) return 0;
  uint64_t lost = parts_->counted ? parts_->counted->LostSamples() : 0;
  for (const auto& input : parts_->inputs) lost += input ? input->LostSamples() : 0;
  return lost;
}

std::string ProgramHost::CloseOutputFile() {
  if (parts_ == nullptr || parts_->wav_output == nullptr || parts_->wav_output->Close()) return {};
  return "cannot write to the output file " + parts_->wav_path.string();
}

bool ProgramHost::headless() const { return parts_ == nullptr || parts_->display.headless; }

const platform::Frame& ProgramHost::CurrentFrame() {
  if (!pc_.FrameChanged()) return frame_;
  pc_.Render(frame_);
  if (parts_ != nullptr && parts_->display.display && !parts_->display.headless) {
    parts_->display.display->Present(frame_);
    parts_->last_present = std::chrono::steady_clock::now();
  }
  return frame_;
}

const platform::Frame& ProgramHost::PresentFinalFrame() {
  pc_.Render(frame_);
  if (parts_ != nullptr && parts_->display.display) parts_->display.display->Present(frame_);
  return frame_;
}

std::optional<std::string> ProgramHost::FinalTextScreen() {
  if (pc_.video_bios().mode() != platform::VideoBios::kTextMode) return std::nullopt;
  return DumpTextScreen(
      machine().Ram(platform::AssembledPc::kTextMemory, kTextColumns * kTextRows * 2));
}

}  // namespace sonotrace::host
