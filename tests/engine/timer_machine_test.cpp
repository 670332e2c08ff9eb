// The precise timer and the benchmark on the virtual PC: its timer channel, interrupt
// controllers and BIOS tick, in virtual time.
#include <gtest/gtest.h>

#include "engine/benchmark.h"
#include "engine/precise_timer.h"
#include "support/test_machine.h"

namespace sonotrace {
namespace {

using platform::Machine;
using platform::MachineTime;
using platform::Pit8254;
using platform::TimeOfTick;

constexpr MachineTime kMillisecond = 1'000'000;

TEST(PreciseTimerOnMachine, ReadingsCountClocksAndStayMonotonicOverTicks) {
  test_support::TestMachine tm;
  Program program(tm.machine());
  StartPreciseTimer(program);
  EXPECT_EQ(tm->pit().mode(), 2);
  PreciseTime previous = ReadPreciseTime(program);
  // Odd steps, so that readings fall everywhere in the period, also right after a wrap
  // with the tick still pending.
  for (int i = 0; i < 2'000; ++i) {
    tm.RunFor(37'123 * 3);
    const PreciseTime now = ReadPreciseTime(program);
    // 111 us is 132.9 clocks; each reading adds about ten bus cycles.
    ASSERT_NEAR(static_cast<double>(now - previous), 146.0, 16.0) << "reading " << i;
    previous = now;
  }
  RestoreSystemTimer(program);
  EXPECT_EQ(tm->pit().mode(), 3);
}

TEST(PreciseTimerOnMachine, PendingTickJustAfterTheWrapIsIncluded) {
  test_support::TestMachine tm;
  Machine& m = tm.machine();
  Program program(m);
  StartPreciseTimer(program);
  const MachineTime loaded = m.Now();
  const PreciseTime before = ReadPreciseTime(program);
  // With interrupts off across the wrap the BIOS has not counted the new tick yet.
  m.DisableInterrupts();
  m.clock().WaitUntil(TimeOfTick(loaded, 65'536 + 100, Pit8254::kInputClockHz));
  const PreciseTime at_wrap = ReadPreciseTime(program);  // enables interrupts: the tick runs
  const PreciseTime after = ReadPreciseTime(program);
  EXPECT_LE(at_wrap & 0xFFFF, 255u);
  EXPECT_NEAR(static_cast<double>(at_wrap - before), 65'636.0, 30.0);
  EXPECT_GT(after, at_wrap) << "without the pending tick the time would jump back a tick";
  EXPECT_LT(after - at_wrap, 30u);
}

// A turn that computes across a tick without any call to the PC (as a kernel does), ended by
// ReadPreciseTime: the tick came due while interrupts were enabled, so it is taken before
// the reading's CLI, as a processor takes it at the instruction boundary.
TEST(PreciseTimerOnMachine, TickDueDuringComputationIsCountedBeforeTheReading) {
  test_support::TestMachine tm;
  Machine& m = tm.machine();
  Program program(m);
  StartPreciseTimer(program);
  const MachineTime loaded = m.Now();
  const PreciseTime before = ReadPreciseTime(program);
  m.clock().WaitUntil(TimeOfTick(loaded, 65'536 + 5'000, Pit8254::kInputClockHz));
  const PreciseTime after = ReadPreciseTime(program);
  EXPECT_NEAR(static_cast<double>(after - before), 70'536.0, 30.0);
}

TEST(PreciseTimerOnMachine, TurnAcrossTheWrapOfTheTickWord) {
  test_support::TestMachine tm;
  Machine& m = tm.machine();
  Program program(m);
  StartPreciseTimer(program);
  tm.RunFor(kMillisecond);
  m.WriteWord(platform::kBiosTickCount, 0xFFFF);  // the 16-bit tick word about to wrap
  program.timing.turn_start_time = ReadPreciseTime(program);
  EXPECT_EQ(program.timing.turn_start_time >> 16, 0xFFFFu);
  tm.RunFor(100 * kMillisecond);  // 119,318 clocks, one wrap of the channel
  const uint16_t percent = PerformancePercent(program);
  EXPECT_EQ(program.timing.turn_start_time >> 16, 0x0000u);
  EXPECT_EQ(percent, 4'971'583 / 119'330 - 5) << "the elapsed time is true across the wrap";
}

TEST(BenchmarkOnMachine, FillsTheTableForTheProcessor) {
  for (const bool mmx : {false, true}) {
    SCOPED_TRACE(mmx ? "MMX" : "386");
    platform::MachineConfig config = test_support::TestMachineConfig();
    config.has_mmx = mmx;
    test_support::TestMachine tm(config);
    Program program(tm.machine());
    const PerformanceTable table = RunBenchmarkReport(program);
    EXPECT_EQ(program.hardware.mmx_present, mmx ? 1 : 0);
    // Virtual time moves only by the timer's port accesses: each run looks very fast.
    EXPECT_GT(table[0], 10'000);
    for (int n = 2; n <= 12; ++n) {
      EXPECT_EQ(table[n - 1] != 0, mmx) << n << " patterns";
      if (mmx && n <= 5) {
        EXPECT_EQ(table[n - 1], table[0]) << n << " patterns";
      }
    }
    EXPECT_EQ(tm->pit().mode(), 3) << "the system timer is put back";
  }
}

}  // namespace
}  // namespace sonotrace
