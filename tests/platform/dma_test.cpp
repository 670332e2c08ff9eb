// The DMA controllers as the program programs them (mask, flip-flop, mode, address, page,
// count, unmask) and as a card moves data through them.
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "support/test_machine.h"

namespace sonotrace::platform {
namespace {

using test_support::TestMachine;

struct ChannelPorts {
  int channel;
  uint16_t address_port;
  uint16_t count_port;
  uint16_t page_port;
};
// clang-format off
constexpr ChannelPorts kChannels[] = {
    {0, 0x00, 0x01, 0x87}, {1, 0x02, 0x03, 0x83}, {3, 0x06, 0x07, 0x82},
    {5, 0xC4, 0xC6, 0x8B}, {6, 0xC8, 0xCA, 0x89}, {7, 0xCC, 0xCE, 0x8A},
};
// clang-format on

bool Wide(const ChannelPorts& ch) { return ch.channel >= 4; }

// The program's DMA programming: `count` in bytes on the first controller, words on the
// second; the address is physical.
void ProgramDma(Pc& pc, const ChannelPorts& ch, uint8_t mode, uint32_t physical, uint32_t count) {
  const bool wide = Wide(ch);
  const uint16_t mask_port = wide ? 0xD4 : 0x0A;
  const uint16_t mode_port = wide ? 0xD6 : 0x0B;
  const uint16_t flip_flop_port = wide ? 0xD8 : 0x0C;
  const uint8_t sub = static_cast<uint8_t>(ch.channel % 4);
  pc.Out(mask_port, sub + 4);
  pc.Out(flip_flop_port, mode);
  pc.Out(mode_port, mode + sub);
  const uint32_t address = wide ? (physical >> 1) & 0xFFFF : physical & 0xFFFF;
  pc.Out(ch.address_port, static_cast<uint8_t>(address));
  pc.Out(ch.address_port, static_cast<uint8_t>(address >> 8));
  pc.Out(ch.page_port, static_cast<uint8_t>(physical >> 16));
  pc.Out(ch.count_port, static_cast<uint8_t>(count - 1));
  pc.Out(ch.count_port, static_cast<uint8_t>((count - 1) >> 8));
  pc.Out(mask_port, sub);
}

constexpr uint8_t kCaptureMode = 0x54;   // single, increment, auto-initialise, to memory
constexpr uint8_t kRecordMode = 0x44;    // single, increment, to memory
constexpr uint8_t kPlaybackMode = 0x48;  // single, increment, from memory

std::vector<uint8_t> Ramp(std::size_t n, uint8_t start = 1) {
  std::vector<uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), start);
  return bytes;
}

class DmaChannels : public ::testing::TestWithParam<ChannelPorts> {
 protected:
  TestMachine tm;
  Machine& m = tm.machine();
};

TEST_P(DmaChannels, SingleTransferFillsTheBufferThenMasksAtTerminalCount) {
  const ChannelPorts ch = GetParam();
  const uint32_t buffer = 0x40000;
  const uint32_t bytes = 64;
  ProgramDma(m, ch, kRecordMode, buffer, Wide(ch) ? bytes / 2 : bytes);
  DmaChannel& dma = m.Dma(ch.channel);
  ASSERT_TRUE(dma.Ready());
  const std::vector<uint8_t> data = Ramp(bytes + 10);
  EXPECT_EQ(dma.WriteToMemory(data), bytes) << "stops at terminal count";
  EXPECT_TRUE(dma.TakeTerminalCount());
  EXPECT_FALSE(dma.TakeTerminalCount()) << "the flag is cleared by reading it";
  EXPECT_FALSE(dma.Ready()) << "masked at terminal count";
  for (uint32_t i = 0; i < bytes; ++i) ASSERT_EQ(m.ReadByte(buffer + i), data[i]) << i;
  EXPECT_EQ(m.ReadByte(buffer + bytes), 0) << "nothing beyond the count";
  // The status register shows the terminal count once.
  const uint16_t status_port = Wide(ch) ? 0xD0 : 0x08;
  EXPECT_TRUE(m.In(status_port) & (1 << (ch.channel % 4)));
  EXPECT_FALSE(m.In(status_port) & (1 << (ch.channel % 4)));
}

TEST_P(DmaChannels, AutoInitialiseWrapsToTheStartAndKeepsGoing) {
  const ChannelPorts ch = GetParam();
  const uint32_t buffer = 0x40000;
  const uint32_t bytes = 32;
  ProgramDma(m, ch, kCaptureMode, buffer, Wide(ch) ? bytes / 2 : bytes);
  DmaChannel& dma = m.Dma(ch.channel);
  EXPECT_EQ(dma.WriteToMemory(Ramp(bytes - 8, 1)), bytes - 8);
  EXPECT_FALSE(dma.TakeTerminalCount());
  // Crosses the end: the last 8 bytes fill the buffer, the next 8 start it again.
  EXPECT_EQ(dma.WriteToMemory(Ramp(16, 100)), 16u);
  EXPECT_TRUE(dma.TakeTerminalCount());
  EXPECT_TRUE(dma.Ready()) << "auto-initialise does not mask";
  EXPECT_EQ(m.ReadByte(buffer + bytes - 8), 100);
  EXPECT_EQ(m.ReadByte(buffer + bytes - 1), 107);
  EXPECT_EQ(m.ReadByte(buffer + 0), 108);
  EXPECT_EQ(m.ReadByte(buffer + 7), 115);
  EXPECT_EQ(m.ReadByte(buffer + 8), 9) << "from the first pass";
  EXPECT_EQ(m.ReadByte(buffer + bytes), 0);
}

TEST_P(DmaChannels, ReadTransferFeedsTheDeviceFromMemory) {
  const ChannelPorts ch = GetParam();
  const uint32_t buffer = 0x20000;
  const std::vector<uint8_t> data = Ramp(40, 7);
  for (uint32_t i = 0; i < data.size(); ++i) m.WriteByte(buffer + i, data[i]);
  ProgramDma(m, ch, kPlaybackMode, buffer, Wide(ch) ? 20 : 40);
  DmaChannel& dma = m.Dma(ch.channel);
  std::vector<uint8_t> out(64, 0);
  EXPECT_EQ(dma.WriteToMemory(out), 0u) << "the mode says read from memory";
  EXPECT_EQ(dma.ReadFromMemory(out), 40u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
  EXPECT_TRUE(dma.TakeTerminalCount());
}

TEST_P(DmaChannels, CurrentAddressAndCountReadBackThroughTheFlipFlop) {
  const ChannelPorts ch = GetParam();
  ProgramDma(m, ch, kCaptureMode, 0x40000, 512);
  m.Dma(ch.channel).WriteToMemory(Ramp(10));
  const uint16_t flip_flop_port = Wide(ch) ? 0xD8 : 0x0C;
  m.Out(flip_flop_port, 0);
  const uint16_t count = static_cast<uint16_t>(m.In(ch.count_port) | m.In(ch.count_port) << 8);
  const uint16_t address =
      static_cast<uint16_t>(m.In(ch.address_port) | m.In(ch.address_port) << 8);
  const uint16_t units = Wide(ch) ? 5 : 10;
  EXPECT_EQ(count, 511 - units);
  EXPECT_EQ(address, units) << "from address 0 of the page";
}

INSTANTIATE_TEST_SUITE_P(AllCardChannels, DmaChannels, ::testing::ValuesIn(kChannels),
                         [](const auto& info) {
                           return "ch" + std::to_string(info.param.channel);
                         });

TEST(DmaWrap, FirstControllerWrapsWithin64KiBPage) {
  TestMachine tm;
  Machine& m = tm.machine();
  // A buffer that crosses 0x2FFFF/0x30000: the chip wraps to 0x20000, never 0x30000.
  ProgramDma(m, kChannels[1], kRecordMode, 0x2FFFC, 8);
  EXPECT_EQ(m.Dma(1).WriteToMemory(Ramp(8, 1)), 8u);
  EXPECT_EQ(m.ReadByte(0x2FFFC), 1);
  EXPECT_EQ(m.ReadByte(0x2FFFF), 4);
  EXPECT_EQ(m.ReadByte(0x20000), 5);
  EXPECT_EQ(m.ReadByte(0x20003), 8);
  EXPECT_EQ(m.ReadByte(0x30000), 0);
}

TEST(DmaWrap, SecondControllerWrapsWithin128KiBPage) {
  TestMachine tm;
  Machine& m = tm.machine();
  // Word address 0xFFFE in page 0x02: bytes 0x3FFFC..0x3FFFF, then back to 0x20000.
  ProgramDma(m, kChannels[3], kRecordMode, 0x3FFFC, 4);
  EXPECT_EQ(m.Dma(5).WriteToMemory(Ramp(8, 1)), 8u);
  EXPECT_EQ(m.ReadByte(0x3FFFC), 1);
  EXPECT_EQ(m.ReadByte(0x3FFFF), 4);
  EXPECT_EQ(m.ReadByte(0x20000), 5);
  EXPECT_EQ(m.ReadByte(0x20003), 8);
  EXPECT_EQ(m.ReadByte(0x40000), 0);
}

TEST(DmaWrap, SecondControllerIgnoresPageBitZero) {
  TestMachine tm;
  Machine& m = tm.machine();
  // Page 0x03 with word address 0: a 16-bit channel reaches 0x20000 (the word address
  // supplies bit 16, the page's bit 0 is not connected).
  ProgramDma(m, kChannels[4], kRecordMode, 0x20000, 2);
  m.Out(0x89, 0x03);  // channel 6's page port, odd page
  EXPECT_EQ(m.Dma(6).WriteToMemory(Ramp(4, 1)), 4u);
  EXPECT_EQ(m.ReadByte(0x30000), 0);
  EXPECT_EQ(m.ReadByte(0x20000), 1);
}

TEST(DmaMask, MaskedChannelMovesNothing) {
  TestMachine tm;
  Machine& m = tm.machine();
  ProgramDma(m, kChannels[1], kCaptureMode, 0x40000, 16);
  m.Out(0x0A, 0x05);  // MaskCardDma for channel 1
  EXPECT_FALSE(m.Dma(1).Ready());
  EXPECT_EQ(m.Dma(1).WriteToMemory(Ramp(4)), 0u);
  m.Out(0xD4, 0x05);  // masking channel 5 leaves channel 1 alone and vice versa
  m.Out(0x0A, 0x01);
  EXPECT_TRUE(m.Dma(1).Ready());
  EXPECT_FALSE(m.Dma(5).Ready());
}

TEST(DmaMask, SixteenBitChannelsMoveWholeWordsOnly) {
  TestMachine tm;
  Machine& m = tm.machine();
  ProgramDma(m, kChannels[3], kRecordMode, 0x40000, 8);
  EXPECT_EQ(m.Dma(5).WriteToMemory(Ramp(5)), 4u);
}

TEST(DmaMask, CascadeChannelIsNotAvailable) {
  TestMachine tm;
  EXPECT_THROW(tm->Dma(4), std::out_of_range);
  EXPECT_THROW(tm->Dma(8), std::out_of_range);
}

}  // namespace
}  // namespace sonotrace::platform

namespace sonotrace::platform {
namespace {

// Chunks of every size against the chip's rule followed unit by unit: the address counts up
// and wraps in its page, the count rolls over to the terminal count, auto-initialise
// reloads both, a single transfer masks. The buffers cross a page wrap and the terminal
// count inside chunks, on a byte and a word channel.
TEST(DmaBlocks, ChunksOfAnySizeLandAsUnitByUnitSteps) {
  struct Case {
    int channel_index;  // into kChannels
    uint8_t mode;
    uint32_t physical;
    uint32_t count;  // units
  };
  for (const Case c : {Case{1, kCaptureMode, 0x2FF00, 700}, Case{1, kRecordMode, 0x2FF00, 700},
                       Case{3, kCaptureMode, 0x3FF00, 300}, Case{3, kRecordMode, 0x5FFFA, 9}}) {
    const ChannelPorts& ch = kChannels[c.channel_index];
    SCOPED_TRACE("channel " + std::to_string(ch.channel) + " mode " + std::to_string(c.mode));
    TestMachine tm;
    Machine& m = tm.machine();
    ProgramDma(m, ch, c.mode, c.physical, c.count);
    const bool wide = Wide(ch);
    const std::size_t unit = wide ? 2 : 1;
    // The model: page and 16-bit unit address, as the chip holds them.
    const uint32_t page = wide ? (c.physical >> 16) & 0xFE : c.physical >> 16;
    const uint32_t start = wide ? (c.physical >> 1) & 0xFFFF : c.physical & 0xFFFF;
    uint32_t address = start;
    uint32_t count = c.count - 1;
    bool masked = false;
    std::vector<uint8_t> expected(PhysicalMemory::kSizeBytes, 0);
    std::mt19937 random(static_cast<unsigned>(ch.channel));
    uint8_t next_value = 1;
    for (int chunk = 0; chunk < 60; ++chunk) {
      const std::size_t units = 1 + random() % 97;
      std::vector<uint8_t> bytes(units * unit);
      for (uint8_t& b : bytes) b = next_value++;
      std::size_t expected_moved = 0;
      for (std::size_t u = 0; u < units && !masked; ++u) {
        const uint32_t at = wide ? (page << 16) | (address << 1) : (page << 16) | address;
        for (std::size_t i = 0; i < unit; ++i) expected[at + i] = bytes[u * unit + i];
        address = (address + 1) & 0xFFFF;
        if (count-- == 0) {
          if ((c.mode & 0x10) != 0) {
            address = start;
            count = c.count - 1;
          } else {
            masked = true;
          }
        }
        expected_moved += unit;
      }
      ASSERT_EQ(m.Dma(ch.channel).WriteToMemory(bytes), expected_moved) << "chunk " << chunk;
    }
    const uint32_t first = page << 16;
    const uint32_t span = wide ? 0x20000 : 0x10000;
    for (uint32_t a = first; a < first + span; ++a) {
      ASSERT_EQ(m.ReadByte(a), expected[a]) << "at " << a;
    }
  }
}

}  // namespace
}  // namespace sonotrace::platform
