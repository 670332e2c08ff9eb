// A program's wait for the retrace (0x3DA polled until bit 3 changes) on the assembled PC in
// file mode: the machine jumps to the edge the frame timing computes, so the wait ends at
// the edge after a handful of reads, and an event due before the edge still runs at its own
// time. A read that only resets the attribute flip-flop between writes never moves time.
#include <gtest/gtest.h>

#include "platform/assembled_pc.h"
#include "platform/devices/vga/frame_timing.h"
#include "support/test_machine.h"

namespace sonotrace::platform {
namespace {

constexpr uint16_t kVgaPorts = AssembledPc::kVgaPortBase;
constexpr uint16_t kInputStatus = kVgaPorts + Vga::kInputStatus1;

class RetraceWaitTest : public ::testing::Test {
 protected:
  RetraceWaitTest() : pc_(Config()) {}
  static AssembledPcConfig Config() {
    AssembledPcConfig config;
    config.machine = test_support::TestMachineConfig();
    config.machine.time_mode = TimeMode::kFile;
    return config;
  }
  bool InRetrace() { return (pc_.machine().In(kInputStatus) & Vga::kStatusVerticalRetrace) != 0; }
  // Reads until the retrace bit is `state`; returns the number of reads.
  int PollUntil(bool state) {
    int reads = 1;
    while (InRetrace() != state) ++reads;
    return reads;
  }
  AssembledPc pc_;
};

TEST_F(RetraceWaitTest, WaitEndsAtTheComputedEdgeAfterAFewReads) {
  Machine& m = pc_.machine();
  for (int frame = 0; frame < 5; ++frame) {
    PollUntil(false);  // out of a retrace, if in one
    const MachineTime edge = VgaFrameTiming::NextRetraceEdge(m.Now());
    const int reads = PollUntil(true);
    EXPECT_LE(reads, 4) << "frame " << frame;
    EXPECT_GE(m.Now(), edge);
    // At most the host time of a few reads past the edge, far inside the 0.7 ms retrace.
    EXPECT_LT(m.Now(), edge + 200 * kNanosPerMicrosecond);
    EXPECT_TRUE(VgaFrameTiming::InVerticalRetrace(m.Now()));
  }
}

TEST_F(RetraceWaitTest, EventDueBeforeTheEdgeRunsAtItsTime) {
  Machine& m = pc_.machine();
  PollUntil(false);
  const MachineTime edge = VgaFrameTiming::NextRetraceEdge(m.Now());
  const MachineTime due = m.Now() + (edge - m.Now()) / 2;
  MachineTime ran_at = -1;
  m.events().Schedule(due, [&] { ran_at = m.Now(); });
  PollUntil(true);
  ASSERT_GE(ran_at, due);
  EXPECT_LT(ran_at, due + 200 * kNanosPerMicrosecond);
  EXPECT_GE(m.Now(), edge);
}

TEST_F(RetraceWaitTest, FlipFlopResetsBetweenWritesDoNotMoveTime) {
  Machine& m = pc_.machine();
  PollUntil(false);
  const MachineTime start = m.Now();
  // SetPanning's pattern, many times over: a status read, then attribute writes.
  for (int i = 0; i < 50; ++i) {
    m.In(kInputStatus);
    m.Out(kVgaPorts + Vga::kAttributeIndexData, 0x33);
    m.Out(kVgaPorts + Vga::kAttributeIndexData, 0);
  }
  EXPECT_LT(m.Now() - start, 5'000 * kNanosPerMicrosecond) << "only host time passed";
}

}  // namespace
}  // namespace sonotrace::platform
