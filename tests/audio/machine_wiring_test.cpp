// The card access against the machine's own DMA and interrupt controllers: what the
// controllers make of the programming, independent of the port sequence.
#include <gtest/gtest.h>

#include <vector>

#include "audio/capture.h"
#include "audio/card_access.h"
#include "program/memory_map.h"
#include "program/program.h"
#include "support/fixed_host_time.h"
#include "support/test_machine.h"

namespace sonotrace {
namespace {

using platform::Dma8237;

// A PC numbers its DMA channels 0 to 7 across two controllers of four channels each, so channel 5
// is controller 1, channel 1. The returned reference points into the machine and is valid only
// while that machine lives.
Dma8237::Channel& ChannelOf(platform::Machine& machine, uint16_t channel) {
  return machine.dma_controller(channel / 4).channel(channel % 4);
}

// Channels 5 to 7 count 16-bit words and channels 0 to 3 count bytes, so the same 1024-byte buffer
// appears as 512 on channel 5 and as 1024 on channel 1. The address is given in bytes for both.
TEST(ProgramDmaOnTheMachine, ChannelStartsAtTheBufferWithTheCount) {
  struct Case {
    uint16_t channel;
    uint8_t mode;
    uint32_t address;
    uint16_t count;
  };
  for (const Case c : {Case{5, kDmaModeAutoWrite, kCompareDmaBufferAddress, 512},
                       Case{1, kDmaModeAutoWrite, kCompareDmaBufferAddress, 1024},
                       Case{6, kDmaModeAutoWrite, kMonitorDmaBufferAddress, 468},
                       Case{0, kDmaModeAutoWrite, kMonitorDmaBufferAddress, 936},
                       Case{7, kDmaModeSingleRead, kPatternBufferAddress + 256, 18432},
                       Case{3, kDmaModeSingleWrite, kPatternBufferAddress, 37120},
                       Case{1, kDmaModeSingleRead, kVoiceSampleAddress, 36864}}) {
    test_support::TestMachine machine;
    Program program(machine.machine());
    ProgramDma(program, c.channel, c.mode, c.address, c.count);
    const Dma8237::Channel& channel = ChannelOf(machine.machine(), c.channel);
    EXPECT_EQ(channel.NextPhysicalAddress(), c.address) << "channel " << c.channel;
    // The 8237 transfers one unit more than its count register holds: 512 is programmed as 511.
    EXPECT_EQ(channel.base_count(), c.count - 1) << "channel " << c.channel;
    // The low two bits of the mode byte select the channel within the controller, so they are left
    // out of the comparison.
    EXPECT_EQ(channel.mode() & 0xFC, c.mode) << "channel " << c.channel;
    EXPECT_FALSE(channel.masked()) << "channel " << c.channel;
  }
}

// Both channels are programmed, and so open, before the call; a mask seen afterwards comes from
// MaskCardDma. When dma16_channel equals dma8_channel, the card transfers everything on channel 1,
// and channel 5 must stay open.
TEST(MaskCardDmaOnTheMachine, MasksTheTransferChannel) {
  for (const uint16_t dma16 : {uint16_t{5}, uint16_t{1}}) {
    test_support::TestMachine machine;
    Program program(machine.machine());
    program.hardware.dma8_channel = 1;
    program.hardware.dma16_channel = dma16;
    ProgramDma(program, 1, kDmaModeSingleRead, kVoiceSampleAddress, 100);
    ProgramDma(program, 5, kDmaModeAutoWrite, kCompareDmaBufferAddress, 512);
    MaskCardDma(program);
    EXPECT_EQ(ChannelOf(machine.machine(), 5).masked(), dma16 == 5);
    EXPECT_EQ(ChannelOf(machine.machine(), 1).masked(), dma16 == 1);
  }
}

// Each line's interrupt reaches the program's handler, and after its end of interrupt the
// next one does too; IRQ 2 comes as IRQ 9 on vector 0x71.
TEST(CardIrqOnTheMachine, InterruptsArriveAgainAfterEachEndOfInterrupt) {
  struct Case {
    uint16_t line;
    uint8_t vector;
  };
  for (const Case c : {Case{2, 0x71}, Case{5, 0x0D}, Case{7, 0x0F}, Case{10, 0x72}}) {
    test_support::TestMachine machine;
    platform::Machine& pc = machine.machine();
    Program program(pc);
    program.hardware.irq_line = c.line;
    program.hardware.irq_vector = c.vector;
    int calls = 0;
    // Interrupts stay off until the vector is hooked and the line unmasked, so none can arrive at
    // a half-made set-up.
    pc.DisableInterrupts();
    HookCardInterrupt(program, pc.RegisterHandler([&] {
      ++calls;
      EndOfInterrupt(program);
    }));
    UnmaskCardIrq(program);
    pc.EnableInterrupts();
    // Without the end of interrupt the controller would still hold the line in service and block
    // its next request, so a missing one shows at the second pass, with calls still 1.
    for (int i = 1; i <= 3; ++i) {
      pc.Irq(c.line).Raise();
      pc.Irq(c.line).Lower();
      pc.Idle();
      EXPECT_EQ(calls, i) << "line " << c.line;
    }
    EXPECT_EQ(pc.In(0x21) & 0x04, 0) << "cascade never masked, line " << c.line;
    MaskCardIrq(program);
    EXPECT_EQ(pc.In(0x21) & 0x04, 0) << "cascade never masked, line " << c.line;
    pc.Irq(c.line).Raise();
    pc.Irq(c.line).Lower();
    pc.Idle();
    EXPECT_EQ(calls, 3) << "masked, line " << c.line;
  }
}

TEST(WaitForBlockOnTheMachine, GivesUpAfterTwoSecondsOfMachineTime) {
  test_support::TestMachine machine;
  Program program(machine.machine());
  const platform::MachineTime start = machine->Now();
  // Nothing has started a capture, so no block can arrive and only the time limit ends the wait.
  EXPECT_FALSE(WaitForBlock(program));
  const platform::MachineTime waited = machine->Now() - start;
  // A timer tick lasts 65536 / 1193182 s, about 55 ms. A wait counted in ticks can miss two
  // seconds by up to one of them, which the 60 ms margin covers.
  EXPECT_GE(waited, 2 * platform::kNanosPerSecond - 60'000'000);  // within one tick
  EXPECT_LT(waited, 2 * platform::kNanosPerSecond + 60'000'000);
  EXPECT_EQ(program.card_status.no_input, 1);
}

TEST(WaitForBlockOnTheMachine, InLiveTimeGivesUpAtItsLastTickOnTime) {
  // The ticks before the last need not wake the thread (they are taken late, one by one);
  // the last ends the wait at its own time, and the BIOS counted every one.
  test_support::FixedHostTime host;
  platform::MachineConfig config = test_support::TestMachineConfig();
  config.time_mode = platform::TimeMode::kLive;
  config.host_time = &host;
  test_support::TestMachine machine(config);
  machine->SetHostPoll([] {}, /*input_wakes_sleep=*/true);
  Program program(machine.machine());
  const uint16_t ticks_before = machine->ReadWord(platform::kBiosTickCount);
  EXPECT_FALSE(WaitForBlock(program));
  // Each BIOS tick takes 65,536 input clocks of the timer, so the limit in ticks times 65,536
  // gives the clock count at which the last tick falls, measured from time 0.
  const platform::MachineTime last_tick = platform::TimeOfTick(
      0, static_cast<int64_t>(kBlockWaitLimitTicks) * 65'536, platform::Pit8254::kInputClockHz);
  EXPECT_EQ(machine->Now(), last_tick);
  EXPECT_EQ(machine->ReadWord(platform::kBiosTickCount) - ticks_before,
            static_cast<int>(kBlockWaitLimitTicks));
  EXPECT_EQ(program.card_status.no_input, 1);
}

}  // namespace
}  // namespace sonotrace
