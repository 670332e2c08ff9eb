// The three time modes. Host timing is measured with generous bounds only: the point is
// that file mode does not sleep while live mode does, never how exactly.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "host/run/system_host_time.h"
#include "platform/time_following_input.h"
#include "support/fixed_host_time.h"
#include "support/test_machine.h"

namespace sonotrace::platform {
namespace {

using test_support::TestMachineConfig;
using HostClock = std::chrono::steady_clock;
constexpr MachineTime kMs = 1'000'000;

double HostMs(HostClock::time_point since) {
  return std::chrono::duration<double, std::milli>(HostClock::now() - since).count();
}

TEST(Clock, VirtualTimeMovesOnlyByWaitsAndBusCycles) {
  Clock clock(TimeMode::kVirtual, host::SystemTime());
  EXPECT_EQ(clock.Now(), 0);
  clock.ChargeBusCycles(3);
  EXPECT_EQ(clock.Now(), 3 * Clock::kBusCycle);
  clock.WaitUntil(1000);
  clock.WaitUntil(500);  // never backwards
  EXPECT_EQ(clock.Now(), 3000);
}

TEST(Clock, FileTimeJumpsOverWaitsAndRunsOnWithHostTime) {
  Clock clock(TimeMode::kFile, host::SystemTime());
  clock.ChargeBusCycles(1000);  // no effect: host time passes by itself
  const MachineTime before = clock.Now();
  EXPECT_LT(before, 1000 * kMs);
  const auto host_start = HostClock::now();
  clock.WaitUntil(3600 * kNanosPerSecond);
  EXPECT_LT(HostMs(host_start), 50.0);
  EXPECT_GE(clock.Now(), 3600 * kNanosPerSecond);
  const MachineTime after_jump = clock.Now();
  EXPECT_GE(clock.Now(), after_jump) << "monotonic";
}

TEST(Clock, FileTimeCountsHostTimeOnlyWhileTheProcessRuns) {
  test_support::FixedHostTime host;
  Clock clock(TimeMode::kFile, host);
  const MachineTime start = clock.Now();
  // Computing: readings microseconds apart count in full.
  for (int i = 0; i < 30'000; ++i) {
    host.Advance(1 * kNanosPerMicrosecond);
    clock.Now();
  }
  MachineTime expected = 30 * kMs;
  EXPECT_EQ(clock.Now() - start, expected);
  // Not running for 150 ms (descheduled on a busy host): the gap counts as the limit, not
  // as three and a half comparison blocks. The same for a reading handed in or held.
  host.Advance(150 * kMs);
  expected += Clock::kFileHostGapLimit;
  EXPECT_EQ(clock.Now() - start, expected);
  host.Advance(500 * kMs);
  expected += Clock::kFileHostGapLimit;
  EXPECT_EQ(clock.NowAtHost(clock.HostElapsed()) - start, expected);
  host.Advance(100 * kMs);
  clock.HoldHostTime(clock.HostElapsed());
  expected += Clock::kFileHostGapLimit;
  EXPECT_EQ(clock.Now() - start, expected);
  clock.ReleaseHostTime();
  // Waiting for input data counts not at all, however long; skipped waits count in full.
  host.Advance(200 * kMs);
  clock.ExcludeHostTime(200 * kMs);
  EXPECT_EQ(clock.Now() - start, expected);
  clock.WaitUntil(clock.Now() + 1000 * kMs);
  expected += 1000 * kMs;
  EXPECT_EQ(clock.Now() - start, expected);
}

// An idle loop over a span of machine time: the wait loop of a program.
double IdleLoopHostMs(TimeMode mode, MachineTime span) {
  MachineConfig config = TestMachineConfig();
  config.time_mode = mode;
  test_support::TestMachine tm(config);
  Machine& m = tm.machine();
  const MachineTime end = m.Now() + span;
  const auto host_start = HostClock::now();
  while (m.Now() < end) m.Idle();
  return HostMs(host_start);
}

TEST(Clock, FileModeSkipsIdleTimeWhileLiveModeSleeps) {
  // 300 ms of machine time spent idling: about 16 BIOS ticks to wait for.
  const double file_ms = IdleLoopHostMs(TimeMode::kFile, 300 * kMs);
  const double live_ms = IdleLoopHostMs(TimeMode::kLive, 300 * kMs);
  EXPECT_LT(file_ms, 100.0) << "file mode jumps";
  EXPECT_GE(live_ms, 290.0) << "live mode sleeps";
  EXPECT_LT(live_ms, 3000.0);
}

TEST(Clock, LiveTimeIsTheHostsAndWaitsSleepOnIt) {
  test_support::FixedHostTime host;
  host.Advance(7 * kMs);  // the host clock's origin is not the machine's
  Clock clock(TimeMode::kLive, host);
  EXPECT_EQ(clock.Now(), 0);
  host.Advance(3 * kMs);
  EXPECT_EQ(clock.Now(), 3 * kMs);
  clock.WaitUntil(20 * kMs);
  EXPECT_EQ(host.MonotonicNow(), 27 * kMs) << "slept until the due time, on the host clock";
  EXPECT_EQ(clock.Now(), 20 * kMs);
}

TEST(Clock, LiveIdleWakesForTheHostPollEvenWithoutEvents) {
  MachineConfig config = TestMachineConfig();
  config.time_mode = TimeMode::kLive;
  test_support::TestMachine tm(config);
  Machine& m = tm.machine();
  int polls = 0;
  m.SetHostPoll([&] { ++polls; });
  const MachineTime end = m.Now() + 60 * kMs;
  while (m.Now() < end) m.Idle();
  // The next tick is 55 ms away, but idle returns at least every 5 ms for the host.
  EXPECT_GE(polls, 5);
}

}  // namespace
}  // namespace sonotrace::platform

namespace sonotrace::platform {
namespace {

// A port access holds the host time its service call read; the devices it reaches see
// that time, never one earlier than the clock has already given out.
TEST(ClockHold, HeldTimeIsUsedAndNeverRunsBackwards) {
  Clock clock(TimeMode::kFile, host::SystemTime());
  const MachineTime seen = clock.Now();
  clock.HoldHostTime(0);  // earlier than what was just given out
  EXPECT_GE(clock.Now(), seen);
  EXPECT_EQ(clock.Now(), clock.Now());  // held: no fresh readings
  clock.ReleaseHostTime();
  EXPECT_GE(clock.Now(), seen);
}

}  // namespace
}  // namespace sonotrace::platform

namespace sonotrace::platform {
namespace {

// An input whose reads block for a while, as a pipe does when its producer is slow: each
// read moves the host's clock on by 40 ms.
class SlowInput final : public AudioInput {
 public:
  SlowInput(test_support::FixedHostTime& host, bool live) : host_(host), live_(live) {}
  void Start(int) override {}
  std::size_t Read(std::span<int16_t> out) override {
    host_.Advance(40 * kMs);
    return out.size();
  }
  bool Finished() const override { return false; }
  bool LiveCapture() const override { return live_; }

 private:
  test_support::FixedHostTime& host_;
  bool live_;
};

// Time follows the data of a read input: the host time its reads block is no machine time,
// in file and live mode, also inside a port access; a live capture device keeps the host's
// time (its samples come whether taken or not).
TEST(ClockStall, WaitingForAReadInputIsNoMachineTime) {
  for (const TimeMode mode : {TimeMode::kFile, TimeMode::kLive}) {
    for (const bool hold : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(mode) << " hold " << hold);
      test_support::FixedHostTime host;
      Clock clock(mode, host);
      host.Advance(5 * kMs);
      SlowInput slow(host, false);
      TimeFollowingInput input(slow, clock);
      std::vector<int16_t> samples(64);
      const MachineTime before = clock.Now();
      if (hold) clock.HoldHostTime(clock.HostElapsed());
      for (int i = 0; i < 3; ++i) EXPECT_EQ(input.Read(samples), samples.size());
      EXPECT_EQ(clock.Now(), before);
      if (hold) clock.ReleaseHostTime();
      EXPECT_EQ(clock.Now(), before);
      // Host time after the wait is machine time again; a live wait sleeps to its end.
      host.Advance(2 * kMs);
      EXPECT_EQ(clock.Now(), before + 2 * kMs);
      clock.WaitUntil(before + 20 * kMs);
      EXPECT_EQ(clock.Now(), before + 20 * kMs);
    }
  }
  test_support::FixedHostTime host;
  Clock clock(TimeMode::kFile, host);
  SlowInput device(host, true);
  TimeFollowingInput input(device, clock);
  std::vector<int16_t> samples(64);
  const MachineTime before = clock.Now();
  input.Read(samples);
  EXPECT_EQ(clock.Now() - before, 40 * kMs) << "a capture device's waits are machine time";
}

}  // namespace
}  // namespace sonotrace::platform
