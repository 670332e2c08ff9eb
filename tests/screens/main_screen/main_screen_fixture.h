// The whole program started without /i, so that it reaches the main screen, on the assembled
// PC in virtual time; the user's keys and clicks come from event scripts timed from the
// moment the main screen is built.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "screens/comparison/comparison_fixture.h"
#include "platform/devices/vga/vga.h"
#include "support/program_run.h"

namespace sonotrace::test_support {

// Machine time of one second.
inline constexpr platform::MachineTime kSecond = 1'000'000'000;

// Pixels of the 8x10 cell (row, column) of a frame of colour indexes.
inline uint8_t CellPixel(const std::vector<uint8_t>& frame, int row, int column, int dx, int dy) {
  return frame[static_cast<std::size_t>((row * 10 + dy) * 640 + column * 8 + dx)];
}

class MainScreenTest : public ::testing::Test {
 protected:
  // A run of `tail` (no /i) whose three sources hear `seconds` of quiet noise, with patterns
  // 3 and 7 stored; a Space ends the voice test at once.
  void Start(std::string tail = "", double seconds = 60, bool mmx = true) {
    ProgramRunConfig config;
    config.command_tail = std::move(tail);
    config.has_mmx = mmx;
    const std::vector<int16_t> recording = RecordingWith7(seconds, -1);
    run_ = std::make_unique<ProgramRun>(config, recording, recording, recording);
    run_->StorePattern(3, Pattern3());
    run_->StorePattern(7, Pattern7(), "Rising chirp");
    run_->PlayScriptFromNow("0.2 key Space\n");
  }

  ProgramRun& run() { return *run_; }
  Program& program() { return run_->program(); }

  // At the first main screen: plays `script` (times from then on); at every later build the
  // hook `again` runs, if set. The run ends with the script's own "quit" or the input's end.
  int RunScript(const std::string& script) {
    run_->on_main_screen = [this, script](int shown) {
      if (shown == 1) run_->PlayScriptFromNow(script);
      if (again) again(shown);
    };
    return run_->Run();
  }

  // Calls `probe` once on the first idle at or after `seconds` past the first main screen.
  void At(double seconds, std::function<void()> probe) {
    probes_.push_back({seconds, std::move(probe), false});
    run_->watched().on_idle = [this] {
      if (first_main_screen_ < 0 && run_->main_screens() > 0) {
        first_main_screen_ = run_->machine().Now();
      }
      if (first_main_screen_ < 0) return;
      for (Probe& p : probes_) {
        if (!p.done &&
            run_->machine().Now() >=
                first_main_screen_ + static_cast<platform::MachineTime>(p.seconds * kSecond)) {
          p.done = true;
          p.probe();
        }
      }
    };
  }

  // Runs at every build of the main screen after the first.
  std::function<void(int shown)> again;

 private:
  struct Probe {
    double seconds;
    std::function<void()> probe;
    bool done;
  };
  std::unique_ptr<ProgramRun> run_;
  std::vector<Probe> probes_;
  platform::MachineTime first_main_screen_ = -1;
};

// A script of `lines` (events without times) 0.2 s apart from 0.5 s on, then a quit half a
// second after the last; `end` is the time after the last line.
inline std::string Timed(const std::vector<std::string>& lines, double& end) {
  std::string script;
  double at = 0.5;
  for (const std::string& line : lines) {
    script += std::to_string(at) + " " + line + "\n";
    at += 0.2;
  }
  end = at;
  return script + std::to_string(at + 0.5) + " quit\n";
}

}  // namespace sonotrace::test_support
