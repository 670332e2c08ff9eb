// The three time modes. Host timing is measured with generous bounds only: the point is
// that file mode does not sleep while live mode does, never how exactly.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/test_machine.h"

namespace sonotrace::platform {
namespace {

using testing::TestMachineConfig;
using HostClock = std::chrono::steady_clock;
constexpr MachineTime kMs = 1'000'000;

double HostMs(HostClock::time_point since) {
  return std::chrono::duration<double, std::milli>(HostClock::now() - since).count();
}

TEST(Clock, VirtualTimeMovesOnlyByWaitsAndBusCycles) {
  Clock clock(TimeMode::kVirtual);
  EXPECT_EQ(clock.Now(), 0);
  clock.ChargeBusCycles(3);
  EXPECT_EQ(clock.Now(), 3 * Clock::kBusCycle);
  clock.WaitUntil(1000);
  clock.WaitUntil(500);  // never backwards
  EXPECT_EQ(clock.Now(), 3000);
}

TEST(Clock, FileTimeJumpsOverWaitsAndRunsOnWithHostTime) {
  Clock clock(TimeMode::kFile);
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
  Clock clock(TimeMode::kFile);
  // A process that was not running for 150 ms (descheduled on a busy host): the gap counts
  // as the limit, not as three and a half comparison blocks.
  const MachineTime before = clock.Now();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const MachineTime after_gap = clock.Now();
  EXPECT_GE(after_gap - before, Clock::kFileHostGapLimit);
  EXPECT_LE(after_gap - before, Clock::kFileHostGapLimit + 1 * kMs);
  // Computing without pauses (readings microseconds apart) counts in full.
  const auto host_start = HostClock::now();
  while (HostMs(host_start) < 30.0) clock.Now();
  const MachineTime computed = clock.Now() - after_gap;
  EXPECT_GE(computed, 30 * kMs);
  EXPECT_LT(computed, 30 * kMs + Clock::kFileHostGapLimit);
  // The same for a time read elsewhere and handed in, and for a held one.
  const MachineTime host = clock.HostElapsed() + 500 * kMs;
  const MachineTime at_host = clock.NowAtHost(host);
  EXPECT_LE(at_host - clock.Now(), Clock::kFileHostGapLimit);
  clock.HoldHostTime(host + 500 * kMs);
  EXPECT_LE(clock.Now() - at_host, Clock::kFileHostGapLimit);
  clock.ReleaseHostTime();
}

// An idle loop over a span of machine time: the wait loop of a program.
double IdleLoopHostMs(TimeMode mode, MachineTime span) {
  MachineConfig config = TestMachineConfig();
  config.time_mode = mode;
  testing::TestMachine tm(config);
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

TEST(Clock, LiveIdleWakesForTheHostPollEvenWithoutEvents) {
  MachineConfig config = TestMachineConfig();
  config.time_mode = TimeMode::kLive;
  testing::TestMachine tm(config);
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
  Clock clock(TimeMode::kFile);
  const MachineTime seen = clock.Now();
  clock.HoldHostTime(0);  // earlier than what was just given out
  EXPECT_GE(clock.Now(), seen);
  EXPECT_EQ(clock.Now(), clock.Now());  // held: no fresh readings
  clock.ReleaseHostTime();
  EXPECT_GE(clock.Now(), seen);
}

}  // namespace
}  // namespace sonotrace::platform
