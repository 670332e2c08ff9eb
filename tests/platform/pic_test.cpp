// The interrupt controllers alone: edges, masks, priority, in-service, OCW3 reads and the
// cascade.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "platform/devices/pic8259.h"
#include "platform/devices/pic_pair.h"

namespace sonotrace::platform {
namespace {

// Against the controller's priority walk, input by input from 0: every request and
// in-service pattern.
TEST(PicPriority, FirstToServeIsThePriorityWalk) {
  for (unsigned candidates = 0; candidates < 256; ++candidates) {
    for (unsigned in_service = 0; in_service < 256; ++in_service) {
      std::optional<int> walk;
      for (int line = 0; line < Pic8259::kInputs; ++line) {
        if (in_service >> line & 1) break;  // this and every lower priority wait for its EOI
        if (candidates >> line & 1) {
          walk = line;
          break;
        }
      }
      ASSERT_EQ(
          Pic8259::FirstToServe(static_cast<uint8_t>(candidates), static_cast<uint8_t>(in_service)),
          walk)
          << candidates << " " << in_service;
    }
  }
}

class Pics : public ::testing::Test {
 protected:
  DebugLog log;
  Pic8259 master{"first", 0x08, 0x00, log};
  Pic8259 slave{"second", 0x70, 0x00, log};
  PicPair pair{master, slave, 2};
};

TEST_F(Pics, HighestPriorityFirstAndLowerWaitForEoi) {
  pair.SetLine(7, true);
  pair.SetLine(5, true);
  pair.SetLine(10, true);
  // Slave lines rank at the cascade input's place: between 1 and 3.
  EXPECT_EQ(pair.Pending(), std::optional<int>(10));
  EXPECT_EQ(pair.Acknowledge(), std::optional<uint8_t>(0x72));
  EXPECT_EQ(pair.Pending(), std::nullopt) << "everything below IRQ 2 waits";
  master.WritePort(0, 0x20);
  EXPECT_EQ(pair.Pending(), std::optional<int>(5));
  EXPECT_EQ(pair.Acknowledge(), std::optional<uint8_t>(0x0D));
  pair.SetLine(0, true);
  EXPECT_EQ(pair.Pending(), std::optional<int>(0)) << "higher priority nests";
}

TEST_F(Pics, MaskHidesButKeepsTheRequest) {
  master.WritePort(1, 0x20);
  pair.SetLine(5, true);
  EXPECT_EQ(pair.Pending(), std::nullopt);
  EXPECT_EQ(master.request_register(), 0x20);
  master.WritePort(1, 0x00);
  EXPECT_EQ(pair.Pending(), std::optional<int>(5));
}

TEST_F(Pics, Ocw3SelectsRequestOrInServiceRegister) {
  pair.SetLine(0, true);
  pair.SetLine(3, true);
  pair.Acknowledge();
  master.WritePort(0, 0x0A);
  EXPECT_EQ(master.ReadPort(0), 0x08);
  master.WritePort(0, 0x0B);
  EXPECT_EQ(master.ReadPort(0), 0x01);
  EXPECT_EQ(master.ReadPort(0), 0x01) << "the choice stays until the next OCW3";
  EXPECT_EQ(master.ReadPort(1), 0x00) << "offset 1 reads the mask";
}

TEST_F(Pics, EdgeTriggeredRequests) {
  pair.SetLine(5, true);
  pair.Acknowledge();
  master.WritePort(0, 0x20);
  pair.SetLine(5, true);  // still high: no edge
  EXPECT_EQ(pair.Pending(), std::nullopt);
  pair.SetLine(5, false);
  pair.SetLine(5, true);
  EXPECT_EQ(pair.Pending(), std::optional<int>(5));
}

TEST_F(Pics, SlaveLineNeedsBothEndsOfInterrupt) {
  pair.SetLine(9, true);
  EXPECT_EQ(pair.Acknowledge(), std::optional<uint8_t>(0x71));
  EXPECT_EQ(master.in_service_register(), 0x04);
  EXPECT_EQ(slave.in_service_register(), 0x02);
  pair.SetLine(9, false);
  pair.SetLine(9, true);
  master.WritePort(0, 0x20);
  EXPECT_EQ(pair.Pending(), std::nullopt) << "the slave still has IRQ 9 in service";
  slave.WritePort(0, 0x20);
  EXPECT_EQ(pair.Pending(), std::optional<int>(9));
}

TEST_F(Pics, MaskedCascadeHidesTheWholeSlave) {
  master.WritePort(1, 0x04);
  pair.SetLine(10, true);
  EXPECT_EQ(pair.Pending(), std::nullopt);
}

TEST_F(Pics, InitialisationSequenceSetsTheVectorBase) {
  master.WritePort(0, 0x11);  // ICW1: edge, cascade, ICW4 follows
  master.WritePort(1, 0x50);  // ICW2
  master.WritePort(1, 0x04);  // ICW3
  master.WritePort(1, 0x01);  // ICW4
  master.WritePort(1, 0xFE);  // OCW1
  EXPECT_EQ(master.vector_base(), 0x50);
  EXPECT_EQ(master.mask(), 0xFE);
  pair.SetLine(0, true);
  EXPECT_EQ(pair.Acknowledge(), std::optional<uint8_t>(0x50));
}

TEST_F(Pics, SpecificEoiAndUnsupportedCommands) {
  pair.SetLine(3, true);
  pair.Acknowledge();
  master.WritePort(0, 0x63);
  EXPECT_EQ(master.in_service_register(), 0);
  master.WritePort(0, 0xC7);  // set priority: not modelled
  EXPECT_EQ(log.CountContaining("unsupported OCW2"), 1u);
}

// The pair's answer against the controllers' registers walked line by line: the slave's
// walk decides the cascade input's request, the master's walk the IRQ. Random edges,
// acknowledges, masks and ends of interrupt reach every mix of requests, masks and
// in-service lines, also a request the master's own input 2 latched.
std::optional<int> WalkOf(const Pic8259& pic, uint8_t extra_requests) {
  for (int line = 0; line < Pic8259::kInputs; ++line) {
    if (pic.in_service_register() >> line & 1) return std::nullopt;
    if (((pic.request_register() | extra_requests) & ~pic.mask()) >> line & 1) return line;
  }
  return std::nullopt;
}

TEST_F(Pics, PendingAndAcknowledgeFollowThePriorityWalkOnRandomStates) {
  std::mt19937 rng(7);
  for (int step = 0; step < 20'000; ++step) {
    const std::optional<int> slave_walk = WalkOf(slave, 0);
    std::optional<int> expected = WalkOf(master, slave_walk ? 0x04 : 0);
    if (expected == 2 && slave_walk) expected = 8 + *slave_walk;
    ASSERT_EQ(pair.Pending(), expected) << "step " << step;
    const unsigned op = rng() % 8;
    if (op < 3) {
      pair.SetLine(static_cast<int>(rng() % 16), rng() % 2 == 0);
    } else if (op == 3) {
      master.input(2).Raise();
      master.input(2).Lower();
    } else if (op == 4) {
      const std::optional<uint8_t> vector = pair.Acknowledge();
      ASSERT_EQ(vector.has_value(), expected.has_value());
      if (expected) {
        ASSERT_EQ(*vector, *expected < 8 ? 0x08 + *expected : 0x70 + *expected - 8);
        ASSERT_TRUE(master.in_service_register() >> (*expected < 8 ? *expected : 2) & 1);
      }
    } else if (op == 5) {
      (rng() % 2 == 0 ? master : slave).WritePort(0, 0x20);
    } else if (op == 6) {
      (rng() % 2 == 0 ? master : slave).WritePort(1, static_cast<uint8_t>(rng() & rng()));
    }
  }
}

}  // namespace
}  // namespace sonotrace::platform
