// One run of the program on the assembled PC, the way the host runs it: the one place that
// builds the machine (from the host options, or from a configuration a test gives with its
// own audio parts) and runs the program on it. The runner, the library commands and the
// whole-program tests all go through this object.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/cli/host_options.h"
#include "platform/assembled_pc.h"
#include "platform/display.h"
#include "platform/machine.h"
#include "program/program.h"
#include "program/program_observer.h"

namespace sonotrace::host {

// The card's sample rate: what the host's audio parts are opened at.
inline constexpr int kCardRateHz = 6144;

// The batch rule. Nobody can press a key in a headless run without a terminal or script,
// nor in the library commands, so every wait for a key must end at once: the BIOS keyboard
// ring holds an Enter whenever it is empty. Called from the host poll; true when it pressed.
bool AnswerKeyWait(platform::Machine& machine);

class ProgramHost {
 public:
  // The PC that `config` describes; the audio parts it points to stay the caller's and must
  // outlive this object. No display, no signals, no batch rule until asked for.
  explicit ProgramHost(const platform::AssembledPcConfig& config);
  ~ProgramHost();
  ProgramHost(const ProgramHost&) = delete;
  ProgramHost& operator=(const ProgramHost&) = delete;

  // The machine of a command-line run as `options` describe it: the audio inputs and
  // output, the card, the DOS faults, the event script, the display (window or headless,
  // with a line on standard error when no window can be had), the signals and the batch
  // rule. Null with `error` set (one line, without the program's name) when a host part
  // cannot be opened or the script is bad, and `failure` naming which ("input-unreadable",
  // "output-unwritable", "bad-script").
  static std::unique_ptr<ProgramHost> ForRun(const HostOptions& options, std::string& error,
                                             std::string* failure = nullptr);
  // The machine of a library command: the options' processor, clock and directory, no
  // mouse, no command tail, no audio, no display, every wait for a key answered.
  static std::unique_ptr<ProgramHost> ForLibraryCommand(const HostOptions& options,
                                                        platform::TimeMode time_mode);

  platform::AssembledPc& pc() { return pc_; }
  platform::Machine& machine() { return pc_.machine(); }

  // --- During the run (from a host poll) ---
  // The screen as it is now, rendered again only when it changed. A window gets the same
  // picture at once, so that it never misses a change a reader of this frame has taken.
  const platform::Frame& CurrentFrame();

  // --- Before the run ---
  // The batch rule above at every host poll.
  void AnswerKeyWaits(bool on) { answer_key_waits_ = on; }
  bool answers_key_waits() const { return answer_key_waits_; }
  // SIGINT, SIGTERM and SIGHUP become a quit request (the handlers are installed when the run
  // starts).
  void WatchSignals(bool on) { watch_signals_ = on; }
  // Told of every comparison step and coincidence of the program's run (reports, events).
  void AddObserver(ProgramObserver* observer);
  // Every sample the comparison's input gives the card, in order (a run built by ForRun).
  void TapInput(std::function<void(std::span<const int16_t>)> tap);
  // More work at every host poll, after the display and before the batch rule. It may call
  // the machine's HostInput, never its Pc.
  void AddHostPoll(std::function<void()> poll) { polls_.push_back(std::move(poll)); }

  // --- The run ---
  // Runs the program from its entry to its end and returns its exit code. The program talks
  // to `through` (a test's wrapper of machine()) when given, else to the machine.
  int Run(platform::Pc* through = nullptr);
  // The same with a program state the caller made (and may have prepared) on its own Pc;
  // the observers added here, if any, replace its observer.
  int Run(Program& program);
  // Runs `body` in the program's place (the library commands, tests that prepare files) and
  // returns the exit code.
  int RunBody(const std::function<void(platform::Pc&)>& body);

  // --- After the run ---
  std::optional<int> exit_code() const { return exit_code_; }
  // The program of the last Run (its state as the program left it); null before.
  Program* program() { return program_.get(); }
  // The samples the comparison's input has given the card (a run built by ForRun; else 0).
  std::size_t input_samples_read() const;
  // Samples the live capture devices had and the card never got, over all inputs.
  uint64_t lost_input_samples() const;
  // Completes the --output-wav file; its failure (or any write's before) as one line, empty
  // when it was written or there is none.
  std::string CloseOutputFile();
  // Whether the run has no window (ForRun's choice; always true otherwise).
  bool headless() const;
  // Renders the screen as it is now and shows it on the display, if there is one.
  const platform::Frame& PresentFinalFrame();
  // The text screen as UTF-8 lines when the video is in text mode; nothing in graphics.
  std::optional<std::string> FinalTextScreen();
  // Whether the host said this stop on standard error already (before its wait for a key in
  // a terminal), so that the run's end need not say it again.
  bool AlreadySaid(const std::string& message) const;

 private:
  struct HostParts;
  class ObserverFanOut;

  ProgramHost(const platform::AssembledPcConfig& config, std::unique_ptr<HostParts> parts);
  void InstallHostPoll();
  ProgramObserver* Observer();
  // The batch rule on the main screen (see the .cpp).
  void MainScreenShown();
  void WaitsForKey();
  // What a user must hear of at once, on standard error (and in the window's title).
  void Stopped(StopKind kind, std::string_view message);
  void VoiceTestStarts();
  void ComparisonStarts();
  void RecordingStarts();
  void SayInputEnded();
  void SayEmptySource();

  std::unique_ptr<HostParts> parts_;  // the host's own audio parts and display (ForRun)
  platform::AssembledPc pc_;
  bool answer_key_waits_ = false;
  bool input_ends_ = false;  // the comparison's input is a file
  bool watch_signals_ = false;
  std::string pending_stop_;        // a stop shown, to be said before its wait for a key
  std::vector<std::string> said_;   // stops said before their wait
  bool input_end_said_ = false;     // the end of a file input in a window, said once
  bool empty_source_said_ = false;  // a selected source with nothing behind it, said once
  std::vector<std::function<void()>> polls_;
  std::vector<ProgramObserver*> observers_;
  std::unique_ptr<ObserverFanOut> fan_out_;
  std::unique_ptr<Program> program_;
  const Program* running_ = nullptr;  // the program Run(Program&) runs, while it runs
  std::optional<int> exit_code_;
  platform::Frame frame_;
};

}  // namespace sonotrace::host
