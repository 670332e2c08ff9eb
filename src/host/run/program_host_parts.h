// What ProgramHost holds for a command-line run (its audio inputs and output, the script,
// the display, the terminal, the descriptors its sleep watches), shared by its files.
#pragma once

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
#include "host/run/program_host.h"
#include "host/run/signals.h"
#include "host/run/system_host_time.h"
#include "platform/bios/key_codes.h"
#include "platform/script/event_script.h"
#include "platform/script/script_player.h"
#include "startup/program_flow.h"

namespace sonotrace::host {

// The host side of a command-line run: audio inputs and output, the script, the display.
// How often a headless run in a terminal reads its keys and looks for a wait on the screen.
constexpr auto kTerminalPollInterval = std::chrono::milliseconds(20);

// The card of the options, its input heard at the output when `monitor`.
platform::Sb16Config CardConfigFor(const CardOptions& card, bool monitor);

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

}  // namespace sonotrace::host
