// The BIOS tick count as the waits read it: whole under CLI, watched for changes without it,
// and differences across midnight.
#include "audio/bios_ticks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc.h"
#include "support/scripted_pc.h"

namespace sonotrace {
namespace {

class TickPc : public test_support::ScriptedPc {
 public:
  void SetCount(uint32_t count) {
    for (uint32_t i = 0; i < 4; ++i) {
      ram[platform::kBiosTickCount + i] = static_cast<uint8_t>(count >> (8 * i));
    }
  }
};

TEST(TickWatch, CountsEveryChangeOfTheCountAsOneTickWithoutCliOrSti) {
  struct Case {
    const char* why;
    uint32_t start;
    std::vector<uint32_t> counts;  // the count at each reading after the start
    uint32_t seen;
  };
  const Case cases[] = {
      {"no tick", 0x0003'1234, {0x0003'1234, 0x0003'1234}, 0},
      {"ticks one by one", 0x0003'1234, {0x0003'1235, 0x0003'1235, 0x0003'1236}, 2},
      {"a carry into the high word", 0x0001'FFFF, {0x0002'0000, 0x0002'0001}, 2},
      {"the reset at midnight", kBiosTicksPerDay - 1, {0, 1}, 2},
      // Two ticks between readings are seen as one: the bound lasts longer, never shorter.
      {"two ticks between readings", 100, {102, 103}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TickPc pc;
    pc.SetCount(c.start);
    Program program{pc};
    TickWatch ticks(program);
    EXPECT_EQ(pc.trace.front(), "cli");  // the start is ReadBiosTicks
    pc.trace.clear();
    uint32_t seen = 0;
    for (const uint32_t count : c.counts) {
      pc.SetCount(count);
      seen = ticks.Seen();
    }
    EXPECT_EQ(seen, c.seen);
    for (const std::string& entry : pc.trace) EXPECT_TRUE(entry.starts_with("read ")) << entry;
    EXPECT_TRUE(pc.interrupts_enabled);
  }
}

TEST(ReadBiosTicks, ReadsTheCountWithInterruptsOffAndRestoresTheFlag) {
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "interrupts on" : "interrupts off");
    TickPc pc;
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
