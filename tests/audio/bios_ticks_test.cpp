// The BIOS tick count as the waits read it: whole under CLI, polled without it while the
// timer may tick between the reads of its words, and differences across midnight.
#include "audio/bios_ticks.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pc.h"
#include "support/scripted_pc.h"

namespace sonotrace {
namespace {

// A PC whose timer ticks once, from `before` to `after`, just after the n-th byte of the
// count has been read (0 = never).
class TickingPc : public test_support::ScriptedPc {
 public:
  uint32_t before = 0;
  uint32_t after = 0;
  int tick_after_read = 0;
  int reads = 0;

  void SetCount(uint32_t count) {
    for (uint32_t i = 0; i < 4; ++i)
      ram[platform::kBiosTickCount + i] = static_cast<uint8_t>(count >> (8 * i));
  }
  uint8_t ReadByte(uint32_t physical) override {
    const uint8_t value = ScriptedPc::ReadByte(physical);
    if (physical >= platform::kBiosTickCount && physical < platform::kBiosTickCount + 4 &&
        ++reads == tick_after_read) {
      SetCount(after);
    }
    return value;
  }
};

TEST(PollBiosTicks, NeverTearsTheCountWhenATickComesBetweenItsReads) {
  struct Case {
    const char* why;
    uint32_t before, after;
  };
  const Case cases[] = {
      {"a tick within the low word", 0x0003'1234, 0x0003'1235},
      {"a carry into the high word", 0x0001'FFFF, 0x0002'0000},
      {"the reset at midnight", kBiosTicksPerDay - 1, 0},
  };
  for (const Case& c : cases) {
    // The tick after every one of the first six byte reads, and not at all.
    for (int tick_after_read = 0; tick_after_read <= 6; ++tick_after_read) {
      SCOPED_TRACE(std::string(c.why) + ", tick after read " + std::to_string(tick_after_read));
      TickingPc pc;
      pc.before = c.before;
      pc.after = c.after;
      pc.tick_after_read = tick_after_read;
      pc.SetCount(c.before);
      Program program{pc};
      const uint32_t ticks = PollBiosTicks(program);
      EXPECT_TRUE(ticks == c.before || ticks == c.after) << std::hex << ticks;
      if (tick_after_read == 0) {
        EXPECT_EQ(ticks, c.before);
      }
      // Without CLI and STI: the interrupt flag stays as it was.
      for (const std::string& entry : pc.trace) EXPECT_TRUE(entry.starts_with("read ")) << entry;
      EXPECT_TRUE(pc.interrupts_enabled);
    }
  }
}

TEST(ReadBiosTicks, ReadsTheCountWithInterruptsOffAndRestoresTheFlag) {
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "interrupts on" : "interrupts off");
    TickingPc pc;
    pc.SetCount(0x0012'3456);
    pc.interrupts_enabled = enabled;
    Program program{pc};
    EXPECT_EQ(ReadBiosTicks(program), 0x0012'3456u);
    EXPECT_EQ(pc.trace.front(), "cli");
    EXPECT_EQ(pc.trace.back(), enabled ? "sti" : "read 046F");
    EXPECT_EQ(pc.interrupts_enabled, enabled);
  }
}

TEST(TicksBetween, CountsAcrossTheResetAtMidnight) {
  struct Case {
    uint32_t start, now, ticks;
  };
  for (const Case& c : {Case{100, 100, 0}, Case{100, 137, 37}, Case{0x1'0000, 0x1'0025, 37},
                        Case{kBiosTicksPerDay - 10, 27, 37}, Case{kBiosTicksPerDay - 1, 0, 1}}) {
    SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.now));
    EXPECT_EQ(TicksBetween(c.start, c.now), c.ticks);
  }
}

}  // namespace
}  // namespace sonotrace
