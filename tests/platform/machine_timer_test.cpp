// The BIOS tick, the timer channel as the program's precise timer reads it, the wait
// service, and the ticks a live wait need not wake for.
#include <gtest/gtest.h>

#include <optional>

#include "platform/assembled_pc.h"
#include "support/fixed_host_time.h"
#include "support/test_machine.h"

namespace sonotrace::platform {
namespace {

using test_support::TestMachine;

constexpr MachineTime kTickPeriod = TimeOfTick(0, 65'536, Pit8254::kInputClockHz);

uint32_t Ticks(Machine& m) {
  return m.ReadWord(kBiosTickCount) | m.ReadWord(kBiosTickCount + 2) << 16;
}

TEST(MachineWait, EndsInLiveTime) {
  // The wait's service round may hold the host time for a port access that never follows;
  // a held clock would never reach the wait's end in live time.
  MachineConfig config = test_support::TestMachineConfig();
  config.time_mode = TimeMode::kLive;
  TestMachine tm(config);
  const MachineTime start = tm->Now();
  tm->Wait(2'000);
  EXPECT_GE(tm->Now() - start, 2'000 * kNanosPerMicrosecond);
}

TEST(MachineTick, BiosCountsTicksOfTheTimerInterrupt) {
  TestMachine tm;
  Machine& m = tm.machine();
  const uint32_t start = Ticks(m);
  tm.RunUntil(kTickPeriod * 18 + 1);
  EXPECT_EQ(Ticks(m) - start, 18u);
  EXPECT_EQ(m.pics().master().in_service_register(), 0) << "the BIOS handler sends EOI";
}

TEST(MachineTick, StartsFromTheTimeOfDay) {
  // 12:00:00 is 43,200 s after midnight at 1,193,182/65,536 ticks per second.
  TestMachine tm;
  EXPECT_EQ(Ticks(tm.machine()), 786'521u);
}

TEST(MachineTick, NoTicksCountedWhileInterruptsAreOff) {
  TestMachine tm;
  Machine& m = tm.machine();
  const uint32_t start = Ticks(m);
  m.DisableInterrupts();
  tm.RunUntil(kTickPeriod * 3 + 1);
  EXPECT_EQ(Ticks(m), start);
  EXPECT_EQ(m.In(0x20) & 0x01, 0x01) << "OCW3 default reads the request register";
  m.EnableInterrupts();
  EXPECT_EQ(Ticks(m), start + 1) << "three periods missed, one request latched";
}

// ReadPreciseTime as the program does it: a tick pending in the request register while
// interrupts are off, the latched count, the tick word under a full mask.
uint32_t ReadPreciseTime(Pc& pc) {
  pc.DisableInterrupts();
  pc.Out(0x20, 0x0A);
  pc.Out(0x43, 0x00);
  const uint8_t irr = pc.In(0x20);
  const uint8_t low = pc.In(0x40);
  const uint8_t high = pc.In(0x40);
  const uint16_t e = static_cast<uint16_t>(~(low | high << 8));
  const uint8_t mask = pc.In(0x21);
  pc.Out(0x21, 0xFF);
  uint16_t ticks = pc.ReadWord(kBiosTickCount);
  pc.Out(0x21, mask);
  pc.EnableInterrupts();
  if ((irr & 1) && e <= 255) ++ticks;
  return static_cast<uint32_t>(ticks) << 16 | e;
}

void StartPreciseTimer(Pc& pc) {
  pc.Out(0x43, 0x34);
  pc.Out(0x40, 0);
  pc.Out(0x40, 0);
}

TEST(MachinePreciseTime, CountsSingleClocksInModeTwo) {
  TestMachine tm;
  Machine& m = tm.machine();
  StartPreciseTimer(m);
  const uint32_t first = ReadPreciseTime(m);
  tm.RunFor(10 * kNanosPerMicrosecond * 1000);  // 10 ms
  const uint32_t second = ReadPreciseTime(m);
  // 10 ms is 11,932 clocks; the reading itself costs about ten bus cycles (about 12 clocks).
  EXPECT_NEAR(static_cast<double>(second - first), 11'932.0, 20.0);
}

TEST(MachinePreciseTime, MonotonicAcrossManyPeriods) {
  TestMachine tm;
  Machine& m = tm.machine();
  StartPreciseTimer(m);
  uint32_t previous = ReadPreciseTime(m);
  // Step in odd increments so readings land all over the period, including just after the
  // counter wraps, before and after the tick is served.
  for (int i = 0; i < 3000; ++i) {
    tm.RunFor(37'123 * 3);
    const uint32_t now = ReadPreciseTime(m);
    ASSERT_GT(now - previous, 0u) << "at reading " << i;
    ASSERT_LT(now - previous, 140'000u) << "at reading " << i;
    previous = now;
  }
}

TEST(MachinePreciseTime, PendingTickCountsJustAfterTheWrap) {
  TestMachine tm;
  Machine& m = tm.machine();
  StartPreciseTimer(m);
  const MachineTime loaded = m.Now();
  const uint32_t before = ReadPreciseTime(m);
  // Interrupts off across the wrap: the tick is pending, not yet counted by the BIOS.
  m.DisableInterrupts();
  m.clock().WaitUntil(TimeOfTick(loaded, 65'536 + 100, Pit8254::kInputClockHz));
  const uint32_t at_wrap = ReadPreciseTime(m);
  EXPECT_EQ(at_wrap >> 16, (before >> 16) + 1u) << "pending tick added";
  EXPECT_LT(at_wrap & 0xFFFF, 256u);
  EXPECT_NEAR(static_cast<double>(at_wrap - before), 65'636.0, 30.0);
}

TEST(MachineWait, WaitsThatLongTakingInterrupts) {
  TestMachine tm;
  Machine& m = tm.machine();
  const uint32_t ticks = Ticks(m);
  const MachineTime start = m.Now();
  m.DisableInterrupts();
  m.Wait(99'999);
  const MachineTime waited = m.Now() - start;
  EXPECT_GE(waited, 99'999 * kNanosPerMicrosecond);
  EXPECT_LT(waited, 100'100 * kNanosPerMicrosecond);
  EXPECT_FALSE(m.InterruptsEnabled()) << "the caller's flag comes back";
  EXPECT_GE(Ticks(m) - ticks, 1u) << "the tick ran during the wait";
}

// --- Live waits that no tick can end ---

constexpr uint8_t kTimerVector = 0x08;
constexpr uint8_t kCardVector = 0x0D;  // IRQ 5
constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;

MachineConfig LiveConfig(const test_support::FixedHostTime& host, TimeMode mode) {
  MachineConfig config = test_support::TestMachineConfig();
  config.time_mode = mode;
  config.host_time = &host;
  return config;
}

// The program's own timer handler, as a program that hooks the tick installs it: it counts
// like the BIOS's, but the PC cannot know what else it does.
void HookTimer(Machine& m) {
  m.SetVector(kTimerVector, m.RegisterHandler([&m] {
    const uint32_t ticks = Ticks(m) + 1;
    m.WriteWord(kBiosTickCount, static_cast<uint16_t>(ticks));
    m.WriteWord(kBiosTickCount + 2, static_cast<uint16_t>(ticks >> 16));
    m.Out(0x20, 0x20);
  }));
}

TEST(MachineLiveTick, AWaitNoTickEndsTakesTheTickFirstWhenItWakesForTheBlock) {
  // A capture block's interrupt comes a quarter period after the next tick. Only a live wait
  // told that the tick ends nothing, with the BIOS's handler on the timer, skips the wake-up
  // for the tick; every wait's block handler sees the tick already counted.
  struct Case {
    const char* name;
    TimeMode mode;
    bool tick_ends_nothing;
    bool hooked;
    int sleeps;
  };
  const Case cases[] = {
      {"live, told, BIOS handler", TimeMode::kLive, true, false, 1},
      {"live, plain idle", TimeMode::kLive, false, false, 2},
      {"live, told, hooked timer", TimeMode::kLive, true, true, 2},
      {"file, told", TimeMode::kFile, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::FixedHostTime host;
    TestMachine tm(LiveConfig(host, c.mode));
    Machine& m = tm.machine();
    m.SetHostPoll([] {}, /*input_wakes_sleep=*/true);
    if (c.hooked) HookTimer(m);
    const uint32_t start = Ticks(m);
    std::optional<uint32_t> ticks_at_block;
    m.SetVector(kCardVector, m.RegisterHandler([&] {
      ticks_at_block = Ticks(m);
      m.Out(0x20, 0x20);
    }));
    m.Out(0x21, m.In(0x21) & ~0x20);
    const MachineTime block = kTickPeriod + kTickPeriod / 4;
    m.events().Schedule(block, [&m] {
      m.Irq(5).Raise();
      m.Irq(5).Lower();
    });
    const int sleeps_before = host.sleeps();
    while (!ticks_at_block) {
      if (c.tick_ends_nothing) {
        m.IdleNotEndedByTick();
      } else {
        m.Idle();
      }
    }
    EXPECT_EQ(host.sleeps() - sleeps_before, c.sleeps);
    EXPECT_EQ(*ticks_at_block, start + 1) << "the tick is taken before the block";
    EXPECT_GE(m.Now(), block);
    EXPECT_LT(m.Now(), 2 * kTickPeriod);
  }
}

TEST(MachineLiveTick, TicksThatWaitAreNeverTakenTogetherNorPastTheNext) {
  // Nothing but ticks: each round of a wait no tick ends still sees exactly one more tick,
  // taken before the one after it is due (a wait loop counts each change of the count).
  test_support::FixedHostTime host;
  TestMachine tm(LiveConfig(host, TimeMode::kLive));
  Machine& m = tm.machine();
  m.SetHostPoll([] {}, /*input_wakes_sleep=*/true);
  const uint32_t start = Ticks(m);
  for (uint32_t round = 1; round <= 40; ++round) {
    m.IdleNotEndedByTick();
    ASSERT_EQ(Ticks(m), start + round) << "round " << round;
    ASSERT_LT(m.Now(), static_cast<MachineTime>(round + 1) * kTickPeriod) << "round " << round;
  }
  EXPECT_EQ(host.sleeps(), 40);
}

TEST(MachineLiveTick, ARetraceWaitWakesOnlyForTheEdgesWhileTheBiosCountsTheTicks) {
  // A second of waits for the retrace's start: with the BIOS's handler on the timer the
  // thread wakes for the edges alone and the ticks are all counted; with a hooked timer it
  // also wakes for every tick.
  int sleeps[2] = {};
  uint32_t ticks[2] = {};
  for (const bool hooked : {false, true}) {
    test_support::FixedHostTime host;
    AssembledPcConfig config;
    config.machine = LiveConfig(host, TimeMode::kLive);
    AssembledPc pc(config);
    Machine& m = pc.machine();
    m.SetHostPoll([] {}, /*input_wakes_sleep=*/true);
    if (hooked) HookTimer(m);
    const uint32_t start = Ticks(m);
    while (m.Now() < kNanosPerSecond) {
      while (m.In(kInputStatus) & kVerticalRetrace) {
      }
      while (!(m.In(kInputStatus) & kVerticalRetrace)) {
      }
    }
    sleeps[hooked] = host.sleeps();
    ticks[hooked] = Ticks(m) - start;
  }
  EXPECT_EQ(ticks[0], ticks[1]);
  EXPECT_GE(ticks[0], 18u);
  EXPECT_EQ(sleeps[1] - sleeps[0], static_cast<int>(ticks[1]));
}

}  // namespace
}  // namespace sonotrace::platform
