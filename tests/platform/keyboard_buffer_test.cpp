// The BIOS keyboard ring: 16 words, 15 keys at most, wrap at the end, the program's own
// "tail := head" emptying, and pointers a program has spoilt.
#include "platform/bios/keyboard_buffer.h"

#include <gtest/gtest.h>

#include "platform/bios/bios_data_area.h"

namespace sonotrace::platform {
namespace {

class Ring : public ::testing::Test {
 protected:
  void SetUp() override { bda.Initialise(0, true); }
  PhysicalMemory memory;
  // Both objects work on the same memory, which must be declared before them because members are
  // constructed in order.
  BiosDataArea bda{memory};
  KeyboardBuffer ring{memory};
};

// Equal head and tail mean an empty ring, so one of the 16 slots has to stay free. The refused key
// must not disturb the keys already held.
TEST_F(Ring, HoldsFifteenKeysAndRefusesTheSixteenth) {
  for (uint16_t i = 0; i < 15; ++i) EXPECT_TRUE(ring.Push(0x1E00 + i)) << i;
  EXPECT_FALSE(ring.Push(0xFFFF));
  EXPECT_EQ(ring.size(), 15);
  EXPECT_EQ(ring.Peek(), std::optional<uint16_t>(0x1E00));
}

TEST_F(Ring, WrapsAroundTheEndOfTheBuffer) {
  // Many rounds: the pointers pass the end of the 32-byte buffer several times.
  uint16_t next_in = 0;
  uint16_t next_out = 0;
  // The 120 keys go round the 16 slots seven and a half times. Since 16 is not a multiple of 3,
  // the wrap falls at different places within a round.
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ring.Push(next_in++));
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(ring.Peek(), std::optional<uint16_t>(next_out));
      ASSERT_EQ(ring.Pop(), std::optional<uint16_t>(next_out++));
    }
    const uint16_t head = memory.ReadWord(kBiosKeyboardHead);
    ASSERT_GE(head, 0x1E);
    ASSERT_LT(head, 0x3E);
  }
  EXPECT_FALSE(ring.Peek().has_value());
}

// The pointers are offsets from 0x400, so slot 0x3C lies at 0x43C. The next offset, 0x3E, is the
// end of the buffer and becomes 0x1E.
TEST_F(Ring, TailAtTheLastSlotWrapsToTheFirst) {
  memory.WriteWord(kBiosKeyboardHead, 0x3C);
  memory.WriteWord(kBiosKeyboardTail, 0x3C);
  ASSERT_TRUE(ring.Push(0x011B));
  EXPECT_EQ(memory.ReadWord(kBiosKeyboardTail), 0x1E);
  EXPECT_EQ(memory.ReadWord(0x43C), 0x011B);
  EXPECT_EQ(ring.Pop(), std::optional<uint16_t>(0x011B));
  EXPECT_EQ(memory.ReadWord(kBiosKeyboardHead), 0x1E);
}

TEST_F(Ring, ProgramEmptiesByCopyingHeadToTail) {
  ring.Push(0x1C0D);
  ring.Push(0x011B);
  memory.WriteWord(kBiosKeyboardTail, memory.ReadWord(kBiosKeyboardHead));
  EXPECT_FALSE(ring.Peek().has_value());
  EXPECT_TRUE(ring.Push(0x3920));
  EXPECT_EQ(ring.Peek(), std::optional<uint16_t>(0x3920));
}

TEST_F(Ring, SpoiltPointersResetTheRingInsteadOfReachingOutside) {
  memory.WriteWord(kBiosKeyboardHead, 0x1234);
  EXPECT_FALSE(ring.Peek().has_value());
  EXPECT_EQ(memory.ReadWord(kBiosKeyboardHead), 0x1E);
  // 0x21 is inside the buffer's range, but a word there would straddle two slots.
  memory.WriteWord(kBiosKeyboardTail, 0x21);  // odd
  EXPECT_TRUE(ring.Push(0x1E61));
  EXPECT_EQ(ring.Peek(), std::optional<uint16_t>(0x1E61));
}

TEST(BiosDataArea, TickWrapsAtMidnightWithTheFlag) {
  PhysicalMemory memory;
  BiosDataArea bda(memory);
  // One tick before midnight, so a single advance brings the count to 0 and sets the flag.
  bda.Initialise(BiosDataArea::kTicksPerDay - 1, false);
  EXPECT_EQ(memory.Read(kBiosVdsFlags) & 0x20, 0);
  bda.AdvanceTick();
  EXPECT_EQ(bda.tick_count(), 0u);
  EXPECT_EQ(memory.Read(BiosDataArea::kMidnightFlag), 1);
}

}  // namespace
}  // namespace sonotrace::platform
