// Timer channel 0 alone: counting in modes 2 and 3, the latch, byte access, and the IRQ 0
// edges at the reloads.
#include <gtest/gtest.h>

#include "platform/devices/pit8254.h"
#include "support/device_bench.h"
#include "support/irq_recorder.h"

namespace sonotrace::platform {
namespace {

using test_support::DeviceBench;
using test_support::IrqRecorder;

// In hertz; every expected clock time below is derived from this rate.
constexpr int64_t kHz = Pit8254::kInputClockHz;

class Pit : public ::testing::Test {
 protected:
  // Machine time of clock k after the load, rounded up to a whole nanosecond: Clock(1) is 839 ns
  // after it, since a clock lasts about 838.1 ns. Working from the load time each time keeps
  // rounding errors from adding up.
  MachineTime Clock(int64_t k) const { return TimeOfTick(loaded, k, kHz); }
  // For control words that select low byte then high byte. Counting starts with the second byte,
  // so the load time is taken after it. A count of 0 means 65,536.
  void Program(uint8_t control, uint16_t count) {
    pit.WritePort(3, control);
    pit.WritePort(0, static_cast<uint8_t>(count));
    pit.WritePort(0, static_cast<uint8_t>(count >> 8));
    loaded = bench.clock.Now();
  }
  // The latch command freezes one value for both reads, and reading both bytes frees the latch for
  // the next call.
  uint16_t Latched() {
    pit.WritePort(3, 0x00);
    return static_cast<uint16_t>(pit.ReadPort(0) | pit.ReadPort(0) << 8);
  }

  // Declared first because the recorder and the timer are built on its clock, events and log.
  DeviceBench bench;
  IrqRecorder irq{bench.clock};
  Pit8254 pit{bench.clock, bench.events, irq, bench.log};
  MachineTime loaded = 0;
};

TEST_F(Pit, ModeTwoCountsDownOncePerClockFromTheFullCount) {
  // Loading at an odd time shows that the count runs from the load and not from machine time zero.
  bench.RunUntil(12'345);
  Program(0x34, 0);
  struct Case {
    int64_t clock;
    uint16_t count;
  };
  // clang-format off
  for (const Case c : {Case{0, 0}, Case{1, 65'535}, Case{2, 65'534}, Case{1000, 64'536},
                       Case{65'535, 1}, Case{65'536, 0}, Case{65'537, 65'535},
                       Case{3 * 65'536 + 10, 65'526}}) {
    // clang-format on
    bench.RunUntil(Clock(c.clock));
    EXPECT_EQ(Latched(), c.count) << "clock " << c.clock;
  }
}

TEST_F(Pit, ModeTwoRaisesIrqAtEachReloadAndNotBefore) {
  Program(0x34, 1000);
  bench.RunUntil(Clock(1000) - 1);
  EXPECT_TRUE(irq.raises.empty()) << "one nanosecond before the reload";
  bench.RunUntil(Clock(1000));
  ASSERT_EQ(irq.raises.size(), 1u);
  EXPECT_EQ(irq.raises[0], Clock(1000));
  // Reloads fall at clocks 1000, 2000 and so on to 100,000: 100 edges, the last at index 99.
  bench.RunUntil(Clock(100'000));
  ASSERT_EQ(irq.raises.size(), 100u);
  // Every edge on its own clock, derived from the load time: no drift after 100 periods.
  EXPECT_EQ(irq.raises[99], Clock(100'000));
}

TEST_F(Pit, ModeThreeHasTheBiosTickRate) {
  pit.ResetToBiosDefault();
  loaded = bench.clock.Now();
  bench.RunUntil(10 * kNanosPerSecond);
  // 1,193,182 / 65,536 = 18.2065 Hz: 182 edges in 10 s.
  EXPECT_EQ(irq.raises.size(), 182u);
  // The first edge comes after a full period, not at the half where mode 3 reloads its counter.
  EXPECT_EQ(irq.raises[0], Clock(65'536));
}

TEST_F(Pit, ModeThreeCountsByTwoThroughEachHalf) {
  Program(0x36, 100);
  struct Case {
    int64_t clock;
    uint16_t count;
  };
  // Each half lasts 50 clocks and falls by two per clock: clock 49 reads 100 - 98 = 2, and clock
  // 50 starts again from 100.
  for (const Case c :
       {Case{0, 100}, Case{1, 98}, Case{49, 2}, Case{50, 100}, Case{51, 98}, Case{100, 100}}) {
    bench.RunUntil(Clock(c.clock));
    EXPECT_EQ(Latched(), c.count) << "clock " << c.clock;
  }
}

TEST_F(Pit, LatchHoldsTheValueUntilBothBytesAreRead) {
  Program(0x34, 0);
  bench.RunUntil(Clock(100));
  pit.WritePort(3, 0x00);
  bench.RunUntil(Clock(5000));
  pit.WritePort(3, 0x00);  // a second latch before reading keeps the first
  const uint8_t low = pit.ReadPort(0);
  bench.RunUntil(Clock(9000));
  const uint8_t high = pit.ReadPort(0);
  // 65,536 - 100, the value at the first latch, though the two bytes were read at clocks 5000 and
  // 9000.
  EXPECT_EQ(low | high << 8, 65'436);
  EXPECT_EQ(Latched(), 65'536 - 9000) << "the next latch takes a new value";
}

TEST_F(Pit, ControlWordStopsTheChannelUntilTheCountIsWritten) {
  Program(0x34, 1000);
  bench.RunUntil(Clock(500));
  // Left running, the old count would have raised its first edge at clock 1000.
  pit.WritePort(3, 0x34);
  bench.RunUntil(Clock(5000));
  EXPECT_TRUE(irq.raises.empty());
  pit.WritePort(0, 0xE8);
  EXPECT_FALSE(pit.counting()) << "low byte alone does not load";
  pit.WritePort(0, 0x03);
  EXPECT_TRUE(pit.counting());
  EXPECT_EQ(pit.reload(), 1000u);
}

TEST_F(Pit, LowByteOnlyAccess) {
  pit.WritePort(3, 0x14);  // channel 0, low byte only, mode 2
  pit.WritePort(0, 200);
  // One byte is the whole count here, so this single write starts the channel; Program would write
  // a second one.
  loaded = bench.clock.Now();
  bench.RunUntil(Clock(50));
  pit.WritePort(3, 0x00);
  EXPECT_EQ(pit.ReadPort(0), 150);
}

TEST_F(Pit, UnmodelledChannelsAreReported) {
  pit.WritePort(3, 0xB6);  // channel 2 (the speaker)
  pit.WritePort(2, 0x10);
  // One entry for the control word and one for the count write.
  EXPECT_EQ(bench.log.CountContaining("unmodelled"), 2u);
}

}  // namespace
}  // namespace sonotrace::platform
