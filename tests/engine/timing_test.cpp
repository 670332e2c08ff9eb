// The precise timer through scripted timer and interrupt-controller ports, the percentage
// formula at its bounds, the noise sequence and the benchmark's table.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "engine/benchmark.h"
#include "engine/kernels/registry.h"
#include "engine/noise.h"
#include "engine/precise_timer.h"
#include "engine/sample_bytes.h"
#include "engine/work_area.h"
#include "support/scripted_pc.h"

namespace sonotrace {
namespace {

// Timer channel 0 and the first interrupt controller as ReadPreciseTime sees them: each
// latch command takes the next scripted time (tick word high, clocks into the tick low).
class ScriptedTimer {
 public:
  // One scripted moment, taken whole by a latch: the low word of the BIOS tick count, the
  // channel's count and the interrupt request bits, where bit 0 is the timer tick.
  struct Reading {
    uint16_t tick = 0;
    uint16_t count = 0;  // the channel's count, 65535 down to 0
    uint8_t requests = 0;
  };

  // The port hooks hold this object's address, so it must stay in place, neither moved nor
  // destroyed, while the machine still does port I/O.
  explicit ScriptedTimer(test_support::ScriptedPc& pc) : pc_(pc) {
    pc.on_out = [this](uint16_t port, uint8_t value) {
      if (port == kPitControlPort && value == kPitLatchChannel0) Latch();
      if (port == kPicMaskPort) mask_ = value;
    };
    pc.on_in = [this](uint16_t port) -> uint8_t {
      switch (port) {
        case kPicCommandPort:
          return current_.requests;
        case kPicMaskPort:
          return mask_;
        case kPitChannel0Port: {
          // The count comes through an 8-bit port low byte first, then high. Each latch starts
          // again at the low byte, so a half-read count cannot shift the next one.
          const auto byte = static_cast<uint8_t>(low_next_ ? current_.count : current_.count >> 8);
          low_next_ = !low_next_;
          return byte;
        }
        default:
          return 0xFF;
      }
    };
  }

  void Add(Reading reading) { readings_.push_back(reading); }
  // A reading at a PreciseTime, with no interrupt pending.
  void AddTime(uint32_t time) {
    // The channel counts down, so the clocks elapsed in the period are the complement of the
    // count. Time 0x0000'0100 becomes tick 0 and count 0xFEFF.
    Add({static_cast<uint16_t>(time >> 16), static_cast<uint16_t>(~time & 0xFFFF), 0});
  }
  // Zero after a run means the code took exactly as many readings as were scripted; one too many
  // fails in Latch instead.
  std::size_t Left() const { return readings_.size(); }
  uint8_t mask() const { return mask_; }

 private:
  void Latch() {
    // A fatal assertion leaves only this function. The test is marked failed but runs on with the
    // previous reading.
    ASSERT_FALSE(readings_.empty()) << "more readings than scripted";
    current_ = readings_.front();
    readings_.pop_front();
    low_next_ = true;
    // The tick word goes into the BIOS data area at the moment of the latch, low byte first, so
    // that tick and count describe the same instant.
    pc_.ram[platform::kBiosTickCount] = static_cast<uint8_t>(current_.tick);
    pc_.ram[platform::kBiosTickCount + 1] = static_cast<uint8_t>(current_.tick >> 8);
  }

  test_support::ScriptedPc& pc_;
  std::deque<Reading> readings_;
  Reading current_;
  bool low_next_ = true;
  // Neither all open nor all masked, so a mask that is put back can be told from one that is
  // merely cleared or left at 0xFF.
  uint8_t mask_ = 0xB8;
};

TEST(PreciseTimer, StartAndRestoreProgramChannelZero) {
  test_support::ScriptedPc pc;
  Program program(pc);
  StartPreciseTimer(program);
  RestoreSystemTimer(program);
  // Command 34 sets channel 0 to mode 2, which counts down by one per clock; 36 returns it to mode
  // 3, which counts down by two. The two zero bytes are the reload value, which the chip takes as
  // 65536.
  const std::vector<std::string> expected = {"out 43 34", "out 40 00", "out 40 00",
                                             "out 43 36", "out 40 00", "out 40 00"};
  EXPECT_EQ(pc.trace, expected);
}

TEST(ReadPreciseTime, ReadsCountAndTickWithTheLinesMasked) {
  test_support::ScriptedPc pc;
  ScriptedTimer timer(pc);
  timer.Add({.tick = 0x1234, .count = 0xABCD, .requests = 0});
  Program program(pc);
  // The complement of count 0xABCD is 0x5432, which goes below tick 0x1234.
  EXPECT_EQ(ReadPreciseTime(program), 0x1234'5432u);
  // The order matters: 0A selects the request register before port 20 is read, and the latch
  // freezes the count before its two bytes are fetched. The tick word is read with all lines
  // masked, and the old mask returns before interrupts are enabled again.
  const std::vector<std::string> expected = {"cli",       "out 20 0A", "out 43 00", "in 20",
                                             "in 40",     "in 40",     "in 21",     "out 21 FF",
                                             "read 046C", "read 046D", "out 21 B8", "sti"};
  EXPECT_EQ(pc.trace, expected);
  EXPECT_EQ(timer.mask(), 0xB8) << "the mask is put back";
  EXPECT_TRUE(pc.interrupts_enabled);
}

TEST(ReadPreciseTime, PendingTickRightAfterTheWrapIsCounted) {
  struct Case {
    const char* why;
    ScriptedTimer::Reading reading;
    uint32_t time;
  };
  // A pending tick means the BIOS has not yet counted the wrap, so one is added to the tick word,
  // but only while fewer than 256 clocks have passed. Count 0xFF00 is 255 clocks and gets the
  // extra tick; 0xFEFF is 256 and does not.
  const Case cases[] = {
      {"just wrapped, tick pending", {0x1234, 0xFFFF, 0x01}, 0x1235'0000},
      {"255 clocks on, tick pending", {0x1234, 0xFF00, 0x01}, 0x1235'00FF},
      {"256 clocks on: the pending request is the old period's",
       {0x1234, 0xFEFF, 0x01},
       0x1234'0100},
      {"just wrapped, no request", {0x1234, 0xFFFF, 0x00}, 0x1234'0000},
      {"other lines pending only", {0x1234, 0xFFF0, 0xFE}, 0x1234'000F},
      {"the tick word wraps too", {0xFFFF, 0xFFFE, 0x03}, 0x0000'0001},
      {"late in the period", {0x0042, 0x0000, 0x01}, 0x0042'FFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test_support::ScriptedPc pc;
    ScriptedTimer timer(pc);
    timer.Add(c.reading);
    Program program(pc);
    EXPECT_EQ(ReadPreciseTime(program), c.time);
  }
}

TEST(PercentForElapsed, Bounds) {
  struct Case {
    uint32_t elapsed_clocks;
    uint16_t percent;
  };
  // The result is 4971583 / clocks - 5 in whole numbers, held between 0 and 65535. At 47348 clocks
  // the quotient is 105, giving 100; one clock more makes it 104, giving 99.
  for (const Case& c : {
           Case{47'348, 100},                       // the run may take 39.7 of the block's 41.7 ms
           Case{47'349, 99},                        //
           Case{49'715, 95},                        // exactly one block
           Case{828'597, 1},                        //
           Case{828'598, 0},                        // a quotient of 5 or less
           Case{0xFFFF'FFFF, 0}, Case{77, 64'561},  // 4971583 / 77 - 5
           Case{76, 65'410},                        // the largest that fits
           Case{75, 65'535},  // too large for 16 bits: held at the largest value
           Case{1, 65'535},   //
           Case{0, 65'535},   // less than one clock
       }) {
    EXPECT_EQ(PercentForElapsed(c.elapsed_clocks), c.percent) << c.elapsed_clocks << " clocks";
  }
}

TEST(PerformancePercent, MeasuresFromTheTurnStartAcrossTheWrapAndMovesIt) {
  test_support::ScriptedPc pc;
  ScriptedTimer timer(pc);
  Program program(pc);
  program.timing.turn_start_time = 0xFFFF'FF00;
  timer.AddTime(0x0000'0100);  // 512 clocks later, across the wrap of the 32-bit value
  // The unsigned difference 0x0000'0100 - 0xFFFF'FF00 is 0x200, or 512 clocks, so the wrap needs
  // no special case. The quotient 9710 gives 9705 percent.
  EXPECT_EQ(PerformancePercent(program), 4'971'583 / 512 - 5);
  EXPECT_EQ(program.timing.turn_start_time, 0x0000'0100u);
}

TEST(Noise, SequenceFromTheLoadTimeState) {
  TimingState timing;
  // Each word is the one before shifted right by one, with a new bit at the top: 0x0787 becomes
  // 0x03C3 and, with the top bit set, 0x83C3.
  const uint16_t expected[] = {0x0787, 0x83C3, 0xC1E1, 0x60F0, 0x3078, 0x183C};
  for (const uint16_t word : expected) EXPECT_EQ(NextNoiseWord(timing), word);
}

TEST(Noise, FillWritesWordsInOrderAndRunsOn) {
  TimingState timing;
  std::array<uint8_t, 9> bytes{};
  // A filler that shows which bytes the fills leave alone. The second fill asks for ten words but
  // has five bytes: two words fit and the odd last byte must keep 0xEE.
  bytes.fill(0xEE);
  FillWithNoise(timing, std::span<uint8_t>(bytes).first(4), 2);
  EXPECT_EQ(LoadWord(bytes.data()), 0x0787);
  EXPECT_EQ(LoadWord(bytes.data() + 2), 0x83C3);
  // The next fill goes on with the sequence, and never writes past its destination.
  FillWithNoise(timing, std::span<uint8_t>(bytes).subspan(4, 5), 10);
  EXPECT_EQ(LoadWord(bytes.data() + 4), 0xC1E1);
  EXPECT_EQ(LoadWord(bytes.data() + 6), 0x60F0);
  EXPECT_EQ(bytes[8], 0xEE);
}

// The noise state after `words` words from the load-time state.
uint16_t NoiseStateAfter(std::size_t words) {
  TimingState timing;
  for (std::size_t i = 0; i < words; ++i) NextNoiseWord(timing);
  return timing.noise_state;
}

class BenchmarkTest : public ::testing::Test {
 protected:
  // Measurement m takes 1000 + 100 m clocks; the start time lies just before a wrap.
  void ScriptMeasurements(int count) {
    // The first measurement runs from 0xFFFF'FD00 to 0x0000'00E8, so it crosses the wrap.
    uint32_t time = 0xFFFF'FD00;
    for (int m = 0; m < count; ++m) {
      timer_.AddTime(time);
      time += 1000 + 100 * static_cast<uint32_t>(m);
      timer_.AddTime(time);
      // The gap between measurements would show up in the result if a run were timed from the end
      // of the previous one instead of from its own start.
      time += 5000;
    }
  }
  static uint16_t Measured(int m) {
    // The expected value uses the tested formula itself, so these tests check which measurement
    // lands in which entry; the formula has its own test. Measurement 0 gives 4971 - 5 = 4966.
    return PercentForElapsed(1000 + 100 * static_cast<uint32_t>(m));
  }

  // The machine is declared first because the timer and the program are both built on it, and
  // members are constructed in declaration order.
  test_support::ScriptedPc pc_;
  ScriptedTimer timer_{pc_};
  Program program_{pc_};
};

TEST_F(BenchmarkTest, WithoutMmxOnlyTheOnePatternEntry) {
  program_.hardware.mmx_present = 0;
  // Old values in the table, to show that entries without a measurement are set to zero and not
  // left over.
  program_.timing.performance.fill(7);
  ScriptMeasurements(1);
  RunBenchmark(program_);
  EXPECT_EQ(timer_.Left(), 0u);
  PerformanceTable expected{};
  expected[0] = Measured(0);
  EXPECT_EQ(program_.timing.performance, expected);
}

TEST_F(BenchmarkTest, WithMmxTheFivePatternKernelServesOneToFive) {
  program_.hardware.mmx_present = 1;
  // One measurement for the shared five-pattern entry and one each for 6 to 12 patterns make
  // eight.
  ScriptMeasurements(8);
  RunBenchmark(program_);
  EXPECT_EQ(timer_.Left(), 0u);
  const PerformanceTable& table = program_.timing.performance;
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(table[n - 1], Measured(0)) << n << " patterns";
  for (int n = 6; n <= 12; ++n) EXPECT_EQ(table[n - 1], Measured(n - 5)) << n << " patterns";
}

TEST_F(BenchmarkTest, TimerModeAroundTheRunAndNoiseInWindowAndFirstImage) {
  program_.hardware.mmx_present = 1;
  ScriptMeasurements(8);
  RunBenchmark(program_);
  std::vector<std::string> timer_writes;
  for (const std::string& entry : pc_.trace) {
    // The prefix picks the two mode commands and skips the latch command, which is traced as "out
    // 43 00".
    if (entry.starts_with("out 43 3")) timer_writes.push_back(entry);
  }
  EXPECT_EQ(timer_writes, (std::vector<std::string>{"out 43 34", "out 43 36"}));
  EXPECT_EQ(pc_.trace.front(), "out 43 34");
  // Restoring the timer takes three writes, the mode and two reload bytes, so its command stands
  // third from the end when nothing follows it.
  EXPECT_EQ(pc_.trace[pc_.trace.size() - 3], "out 43 36");
  EXPECT_EQ(program_.timing.noise_state, NoiseStateAfter(2 * 1'152));
  EXPECT_EQ(program_.conditioning.bit_count_table[0], 8);
  // Image 1 holds the second 1152 noise words; the kernels only read it.
  TimingState timing;
  std::array<uint8_t, kImageBytes> noise{};
  FillWithNoise(timing, noise, 1'152);
  // The second fill overwrites the first, which is needed only to advance the sequence by 1152
  // words.
  FillWithNoise(timing, noise, 1'152);
  const WorkArea area = WorkAreaOf(program_);
  EXPECT_TRUE(std::ranges::equal(area.Image(1), noise));
}

TEST_F(BenchmarkTest, ReportFindsMmxAsStartUpDoes) {
  struct Case {
    bool has_cpuid;
    uint32_t features;
    int measurements;
  };
  // Bit 23 of the CPUID feature word is MMX. The second case sets all the other bits, and the
  // third sets the bit on a processor without CPUID, where it must not count.
  for (const Case& c :
       {Case{true, 1u << 23, 8}, Case{true, ~(1u << 23), 1}, Case{false, 1u << 23, 1}}) {
    test_support::ScriptedPc pc;
    ScriptedTimer timer(pc);
    Program program(pc);
    pc.has_cpuid = c.has_cpuid;
    pc.cpuid_features = c.features;
    uint32_t time = 0;
    for (int m = 0; m < c.measurements; ++m) {
      timer.AddTime(time);
      timer.AddTime(time += 900);
    }
    const PerformanceTable table = RunBenchmarkReport(program);
    EXPECT_EQ(timer.Left(), 0u);
    EXPECT_EQ(table[0], PercentForElapsed(900));
    // The entry for 12 patterns is measured only with MMX and stays zero without it.
    EXPECT_EQ(table[11], c.measurements == 8 ? PercentForElapsed(900) : 0);
  }
}

TEST(BenchmarkReport, TheTrueMarginCountsTurnsShorterThanAClockAndLeavesOutHeldUpTurns) {
  struct Case {
    const char* what;
    std::vector<uint32_t> clocks;  // the turns' clocks, over and over
    double margin;
  };
  // 100 times a block's 49,715.83 clocks over the turn's clocks, less the margin of 5: the
  // 16-bit figure's formula without its limit (a 90-clock turn gives its 55,234 %).
  const Case cases[] = {{"a 0.5-clock turn", {0, 1}, 9'943'161.0},
                        {"a 9-clock turn", {9}, 552'393.1},
                        {"a 90-clock turn", {90}, 55'234.8},
                        {"turns of 80 and 100 clocks", {80, 100}, 55'234.8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::ScriptedPc pc;
    ScriptedTimer timer(pc);
    Program program(pc);
    program.hardware.mmx_present = 0;
    uint32_t time = 1'000;
    timer.AddTime(time);
    std::size_t turn = 0;
    auto next = [&] { return c.clocks[turn++ % c.clocks.size()]; };
    for (std::size_t probe = 0; probe < 255; ++probe) timer.AddTime(time += next());
    // Then turns until 2048 clocks are counted (a tick's worth in a real run); among them a
    // turn held up for 5000 clocks and one that ends before it began, both left out.
    constexpr uint32_t kClocks = 2'048;
    uint64_t counted = 0;
    for (std::size_t measured = 0; counted < kClocks; ++measured) {
      if (measured == 7) timer.AddTime(time += 5'000);
      if (measured == 9) timer.AddTime(time -= 20);
      const uint32_t clocks = next();
      timer.AddTime(time += clocks);
      counted += clocks;
    }
    const TrueMargins margins = MeasureTrueMargins(program, kClocks);
    EXPECT_EQ(timer.Left(), 0u);
    EXPECT_NEAR(margins[0], c.margin, c.margin * 1e-2);  // 80 and 100: the last turn's share
    EXPECT_EQ(margins[11], 0.0);  // without MMX only the one-pattern kernel is measured
  }
}

TEST(BenchmarkReport, OneLinePerEntry) {
  PerformanceTable table{};
  for (int i = 0; i < 12; ++i) table[i] = static_cast<uint16_t>(100 * (i + 1));
  table[11] = 23'456;
  table[0] = 0;
  EXPECT_EQ(FormatBenchmarkReport(table),
            "1 pattern: 0 %\n2 patterns: 200 %\n3 patterns: 300 %\n4 patterns: 400 %\n"
            "5 patterns: 500 %\n6 patterns: 600 %\n7 patterns: 700 %\n8 patterns: 800 %\n"
            "9 patterns: 900 %\n10 patterns: 1000 %\n11 patterns: 1100 %\n"
            "12 patterns: 23456 %\nkernel: " +
                std::string(kernels::ActiveKernelVariant().name) +
                " (SONOTRACE_KERNEL chooses another)\n");
  TrueMargins margins{};
  margins.fill(181'230.4);
  const std::string with_margins = FormatBenchmarkReport(table, &margins);
  EXPECT_EQ(with_margins.rfind("1 pattern: 0 % (this computer: 181230 %)\n2 patterns: 200 % (", 0),
            0u)
      << with_margins;
  EXPECT_NE(with_margins.find("\n12 patterns: 23456 % (this computer: 181230 %)\nkernel: "),
            std::string::npos);
}

}  // namespace
}  // namespace sonotrace
