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
#include "host/run/program_host_parts.h"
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

}  // namespace

bool AnswerKeyWait(platform::Machine& machine) {
  if (machine.ReadWord(platform::kBiosKeyboardHead) !=
      machine.ReadWord(platform::kBiosKeyboardTail)) {
    return false;
  }
  machine.KeyPressed(platform::keys::kEnter);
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

void ProgramHost::TapInput(std::function<void(std::span<const int16_t>)> tap) {
  if (parts_ != nullptr && parts_->counted) parts_->counted->SetTap(std::move(tap));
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
