// Interrupt delivery through the machine: the flag, the controllers' masks, end of
// interrupt, the cascade, and nesting.
#include <gtest/gtest.h>

#include <vector>

#include "support/test_machine.h"

namespace sonotrace::platform {
namespace {

using test_support::TestMachine;

// The card's wiring as the program programs it: IRQ line, vector, mask port and bit.
struct CardIrq {
  int line;
  uint8_t vector;
  uint16_t mask_port;
  uint8_t mask_bit;
  bool on_slave() const { return mask_port == 0xA1; }
};

class MachineInterrupts : public ::testing::TestWithParam<CardIrq> {
 protected:
  // Installs a handler counting its calls on the vector; optionally sending EOI.
  void Hook(uint8_t vector, bool send_eoi) {
    const CardIrq card = GetParam();
    FarPointer address = m.RegisterHandler([this, card, send_eoi] {
      ++calls;
      flag_inside = m.InterruptsEnabled();
      if (send_eoi) {
        m.Out(0x20, 0x20);
        if (card.on_slave()) m.Out(0xA0, 0x20);
      }
    });
    m.SetVector(vector, address);
  }
  void Unmask() {
    const CardIrq card = GetParam();
    m.Out(card.mask_port, m.In(card.mask_port) & ~card.mask_bit);
  }

  TestMachine tm;
  Machine& m = tm.machine();
  int calls = 0;
  bool flag_inside = true;
};

TEST_P(MachineInterrupts, ReachesHandlerOnlyWithFlagSetAndLineUnmasked) {
  const CardIrq card = GetParam();
  Hook(card.vector, true);
  m.DisableInterrupts();
  m.Irq(card.line).Raise();
  m.Irq(card.line).Lower();
  m.Idle();
  EXPECT_EQ(calls, 0) << "masked line";
  m.EnableInterrupts();
  EXPECT_EQ(calls, 0) << "still masked";
  m.DisableInterrupts();
  Unmask();
  m.Idle();
  EXPECT_EQ(calls, 0) << "interrupt flag clear";
  m.EnableInterrupts();
  EXPECT_EQ(calls, 1) << "taken at the enabling instruction";
  EXPECT_FALSE(flag_inside) << "handler entered with the flag clear";
  EXPECT_TRUE(m.InterruptsEnabled()) << "flag restored on return";
}

TEST_P(MachineInterrupts, NextRequestWaitsForEndOfInterrupt) {
  const CardIrq card = GetParam();
  Hook(card.vector, false);
  Unmask();
  m.Irq(card.line).Raise();
  m.Irq(card.line).Lower();
  m.In(0x21);
  EXPECT_EQ(calls, 1);
  m.Irq(card.line).Raise();
  m.Irq(card.line).Lower();
  m.In(0x21);
  m.Idle();
  EXPECT_EQ(calls, 1) << "in service until EOI";
  m.Out(0x20, 0x20);
  if (card.on_slave()) {
    m.In(0x21);
    EXPECT_EQ(calls, 1) << "the slave still has it in service";
    m.Out(0xA0, 0x20);
  }
  m.In(0x21);
  EXPECT_EQ(calls, 2);
}

TEST_P(MachineInterrupts, HeldLineGivesOneInterruptPerRisingEdge) {
  const CardIrq card = GetParam();
  Hook(card.vector, true);
  Unmask();
  m.Irq(card.line).Raise();
  m.In(0x21);
  m.Irq(card.line).Raise();  // still high: no new edge
  m.In(0x21);
  EXPECT_EQ(calls, 1);
  m.Irq(card.line).Lower();
  m.Irq(card.line).Raise();
  m.In(0x21);
  EXPECT_EQ(calls, 2);
}

// IRQ 2 on the bus arrives as IRQ 9 at the second controller, vector 0x71, mask bit 1 of
// 0xA1.
INSTANTIATE_TEST_SUITE_P(CardLines, MachineInterrupts,
                         ::testing::Values(CardIrq{5, 0x0D, 0x21, 0x20},
                                           CardIrq{7, 0x0F, 0x21, 0x80},
                                           CardIrq{10, 0x72, 0xA1, 0x04},
                                           CardIrq{2, 0x71, 0xA1, 0x02},
                                           CardIrq{9, 0x71, 0xA1, 0x02}));

TEST(MachineInterrupt, Irq2IsNotMasterInputTwo) {
  TestMachine tm;
  Machine& m = tm.machine();
  int calls_0a = 0;
  int calls_71 = 0;
  m.SetVector(0x71, m.RegisterHandler([&] {
    ++calls_71;
    m.Out(0x20, 0x20);
    m.Out(0xA0, 0x20);
  }));
  m.SetVector(0x0A, m.RegisterHandler([&] { ++calls_0a; }));
  m.Out(0xA1, m.In(0xA1) & ~0x02);
  m.Irq(2).Raise();
  m.Irq(2).Lower();
  m.In(0x21);
  EXPECT_EQ(calls_71, 1);
  EXPECT_EQ(calls_0a, 0);
  EXPECT_EQ(m.pics().master().in_service_register(), 0);
  EXPECT_EQ(m.pics().slave().in_service_register(), 0);
}

TEST(MachineInterrupt, DefaultIrq9HandlerRedirectsToVector0A) {
  // Software written for an IRQ 2 card on an XT hooks vector 0x0A; the BIOS's IRQ 9 handler
  // ends the slave's interrupt and reissues it there.
  TestMachine tm;
  Machine& m = tm.machine();
  int calls = 0;
  m.SetVector(0x0A, m.RegisterHandler([&] {
    ++calls;
    m.Out(0x20, 0x20);
  }));
  m.Out(0xA1, m.In(0xA1) & ~0x02);
  for (int i = 0; i < 2; ++i) {
    m.Irq(9).Raise();
    m.Irq(9).Lower();
    m.In(0x21);
  }
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(m.pics().master().in_service_register(), 0);
  EXPECT_EQ(m.pics().slave().in_service_register(), 0);
}

TEST(MachineInterrupt, HigherPriorityNestsWhenHandlerEnablesInterrupts) {
  TestMachine tm;
  Machine& m = tm.machine();
  std::vector<std::string> trace;
  // IRQ 7's handler re-enables interrupts; IRQ 5 (higher priority) nests inside it, IRQ 7
  // raised again does not (in service).
  int entries = 0;
  m.SetVector(0x0F, m.RegisterHandler([&] {
    trace.push_back("7 in");
    m.Irq(5).Raise();
    m.Irq(5).Lower();
    if (++entries == 1) {
      m.Irq(7).Lower();
      m.Irq(7).Raise();
    }
    m.EnableInterrupts();
    trace.push_back("7 out depth " + std::to_string(m.interrupt_depth()));
    m.DisableInterrupts();
    m.Out(0x20, 0x20);
  }));
  m.SetVector(0x0D, m.RegisterHandler([&] {
    trace.push_back("5 depth " + std::to_string(m.interrupt_depth()));
    m.Out(0x20, 0x20);
  }));
  m.Out(0x21, m.In(0x21) & ~0xA0);
  m.Irq(7).Raise();
  m.In(0x21);
  EXPECT_EQ(trace, (std::vector<std::string>{"7 in", "5 depth 2", "7 out depth 1", "7 in",
                                             "5 depth 2", "7 out depth 1"}))
      << "the second IRQ 7 edge is served after the first EOI";
}

TEST(MachineInterrupt, LowerPriorityWaitsWhileHigherInService) {
  TestMachine tm;
  Machine& m = tm.machine();
  std::vector<int> order;
  m.SetVector(0x0D, m.RegisterHandler([&] {
    order.push_back(5);
    m.Irq(7).Raise();
    m.Irq(7).Lower();
    m.EnableInterrupts();  // IRQ 7 must still wait: IRQ 5 is in service
    m.DisableInterrupts();
    m.Out(0x20, 0x20);
  }));
  m.SetVector(0x0F, m.RegisterHandler([&] {
    order.push_back(7);
    m.Out(0x20, 0x20);
  }));
  m.Out(0x21, m.In(0x21) & ~0xA0);
  m.Irq(5).Raise();
  m.Irq(5).Lower();
  m.In(0x21);
  EXPECT_EQ(order, (std::vector<int>{5, 7}));
}

TEST(MachineInterrupt, VectorToNowhereIsLoggedNotCalled) {
  TestMachine tm;
  Machine& m = tm.machine();
  m.SetVector(0x0D, FarPointer{0x1234, 0x5678});
  m.Out(0x21, m.In(0x21) & ~0x20);
  m.Irq(5).Raise();
  m.In(0x21);
  EXPECT_EQ(m.debug_log().CountContaining("where no handler is"), 1u);
}

TEST(MachineInterrupt, VectorsReadBackAndStartAtBiosHandlers) {
  TestMachine tm;
  Machine& m = tm.machine();
  const FarPointer bios_card_vector = m.GetVector(0x0D);
  EXPECT_EQ(bios_card_vector.segment, Machine::kBiosSegment);
  const FarPointer mine = m.RegisterHandler([] {});
  EXPECT_NE(mine.segment, Machine::kBiosSegment);
  EXPECT_NE(m.RegisterHandler([] {}), mine);
  m.SetVector(0x0D, mine);
  EXPECT_EQ(m.GetVector(0x0D), mine);
  // The vector table is ordinary memory at 0: offset word, then segment.
  EXPECT_EQ(m.ReadWord(0x0D * 4), mine.offset);
  EXPECT_EQ(m.ReadWord(0x0D * 4 + 2), mine.segment);
  m.SetVector(0x0D, bios_card_vector);
  // Restored to the BIOS's: an unmasked IRQ 5 is ended by the BIOS handler, nothing stays
  // in service.
  m.Out(0x21, m.In(0x21) & ~0x20);
  m.Irq(5).Raise();
  m.In(0x21);
  EXPECT_EQ(m.pics().master().in_service_register(), 0);
}

}  // namespace
}  // namespace sonotrace::platform
