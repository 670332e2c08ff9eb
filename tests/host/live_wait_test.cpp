// A program waiting in live time sleeps, and host input still reaches it at once: a key
// written to a watched descriptor (as the terminal's are) and a quit signal, while the
// machine's thread sleeps in an idle wait (one that the timer's tick wakes, or one that it
// does not) or in a wait for the display's retrace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>

#include "host/run/host_wakeup.h"
#include "host/run/signals.h"
#include "host/run/system_host_time.h"
#include "platform/assembled_pc.h"
#include "platform/bios/key_codes.h"

namespace sonotrace::host {
namespace {

using WallClock = std::chrono::steady_clock;
// A key or a quit is answered within 50 ms; a machine loaded beyond its processors delays
// the woken thread itself, so the bound stretches with the load per processor (up to
// eight times). Whether the sleep ended before its next event is checked apart.
std::chrono::milliseconds AnswerLimit() {
  double load = 0.0;
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  double stretch = 1.0;
  if (getloadavg(&load, 1) == 1 && processors > 0) {
    stretch = std::clamp(load / static_cast<double>(processors), 1.0, 8.0);
  }
  return std::chrono::milliseconds(static_cast<long>(50 * stretch));
}
const auto kAnswerLimit = AnswerLimit();
// How long each wait lasts before its input comes: long against the machine's event periods
// (a sleep that ended at the next event would not show), short for the suite.
constexpr auto kQuietTime = std::chrono::milliseconds(250);
constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;

double ThreadCpuSeconds() {
  struct timespec t {};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The host side: keys are the bytes of a pipe, read by the host poll as the terminal's are;
// a signal is a quit request.
class LiveHost {
 public:
  LiveHost() {
    EXPECT_EQ(::pipe2(pipe_.data(), O_NONBLOCK | O_CLOEXEC), 0);
    InstallSignalHandlers();
    platform::AssembledPcConfig config;
    config.machine.time_mode = platform::TimeMode::kLive;
    config.machine.host_time = &SystemTime();
    pc_ = std::make_unique<platform::AssembledPc>(config);
    WatchForWake(pipe_[0]);
    pc_->machine().SetHostPoll(
        [this] {
          platform::Machine& m = pc_->machine();
          if (TakeSignalQuit()) m.RequestQuit();
          char byte = 0;
          while (::read(pipe_[0], &byte, 1) == 1) m.KeyPressed(platform::keys::kEnter);
        },
        /*input_wakes_sleep=*/true);
  }
  ~LiveHost() {
    StopWatchingForWake(pipe_[0]);
    ::close(pipe_[0]);
    ::close(pipe_[1]);
  }
  LiveHost(const LiveHost&) = delete;
  LiveHost& operator=(const LiveHost&) = delete;

  platform::Machine& machine() { return pc_->machine(); }

  // Types a key after the quiet time, then sends the quit signal after another one; notes
  // the wall time of each.
  std::thread Typist() {
    return std::thread([this] {
      std::this_thread::sleep_for(kQuietTime);
      key_sent = WallClock::now();
      EXPECT_EQ(::write(pipe_[1], "k", 1), 1);
      std::this_thread::sleep_for(kQuietTime);
      quit_sent = WallClock::now();
      ::kill(::getpid(), SIGTERM);  // to the process: taken by a thread that does not block it
    });
  }

  WallClock::time_point key_sent;
  WallClock::time_point quit_sent;

 private:
  std::array<int, 2> pipe_{-1, -1};
  std::unique_ptr<platform::AssembledPc> pc_;
};

// The BIOS tick's period: a wait that no tick ends sleeps up to half of it past a tick.
constexpr platform::MachineTime kTickPeriod =
    platform::TimeOfTick(0, 65'536, platform::Pit8254::kInputClockHz);

struct WaitCase {
  const char* name;
  // One round of the program's wait: an idle wait, one that no tick ends (the capture's),
  // or a wait for the retrace's start.
  void (*round)(platform::Pc& pc);
  // Whether the key itself ends the round (the retrace wait goes on to its edge).
  bool wakes_for_key;
  // How long after the next event's time the round would sleep without the key.
  platform::MachineTime sleeps_past_event;
};

// The machine runs on the test's main thread, as it does in the program: a signal sent to
// the process goes to it while it sleeps.
TEST(LiveWait, AWaitingProgramSleepsAndStillAnswersAKeyAndAQuitAtOnce) {
  const WaitCase cases[] = {
      {"idle wait", [](platform::Pc& pc) { pc.Idle(); }, true, 0},
      {"idle wait no tick ends", [](platform::Pc& pc) { pc.IdleNotEndedByTick(); }, true,
       kTickPeriod / 2},
      {"retrace wait",
       [](platform::Pc& pc) {
         while (pc.In(kInputStatus) & kVerticalRetrace) {
         }
         while (!(pc.In(kInputStatus) & kVerticalRetrace)) {
         }
       },
       false, 0},
  };
  // A wait that did not sleep, or slept through its input, fails every attempt; a machine
  // loaded by other work may delay one attempt's threads, so each case has three.
  constexpr int kAttempts = 3;
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
      LiveHost host;
      WallClock::time_point started;
      WallClock::time_point key_seen;
      WallClock::time_point quit_seen;
      double cpu_seconds = 0;
      bool key_before_event = false;
      platform::Machine& machine = host.machine();
      std::thread typist = host.Typist();
      host.machine().Run([&](platform::Pc& pc) {
        const double cpu_before = ThreadCpuSeconds();
        started = WallClock::now();
        std::optional<platform::MachineTime> due;
        while (!pc.PeekKey()) {
          due = machine.events().NextDue();
          c.round(pc);
        }
        key_seen = WallClock::now();
        // The key ended the sleep, not the machine's next event (the timer's tick) or, for
        // a wait that lets the tick wait, the bound of that.
        key_before_event = due && machine.Now() < *due + c.sleeps_past_event;
        while (!pc.QuitRequested()) c.round(pc);
        quit_seen = WallClock::now();
        cpu_seconds = ThreadCpuSeconds() - cpu_before;
        pc.Terminate(0);
      });
      typist.join();
      // A wait that spins takes a core for its whole length; one that sleeps, next to nothing.
      const double wall_seconds = std::chrono::duration<double>(quit_seen - started).count();
      const bool held =
          key_seen - host.key_sent < kAnswerLimit && (!c.wakes_for_key || key_before_event) &&
          quit_seen - host.quit_sent < kAnswerLimit && cpu_seconds < 0.2 * wall_seconds;
      if (held) break;
      if (attempt < kAttempts) continue;
      EXPECT_LT(key_seen - host.key_sent, kAnswerLimit);
      if (c.wakes_for_key) {
        EXPECT_TRUE(key_before_event);
      }
      EXPECT_LT(quit_seen - host.quit_sent, kAnswerLimit);
      EXPECT_LT(cpu_seconds, 0.2 * wall_seconds)
          << cpu_seconds << " s of processor in " << wall_seconds << " s";
    }
  }
}

}  // namespace
}  // namespace sonotrace::host
