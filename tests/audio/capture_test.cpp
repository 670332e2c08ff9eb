// The two captures at the ports and in memory: their start, what the handlers copy and
// compute on each half, and the bounded wait for a block.
#include "audio/capture.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "audio/audio_handlers.h"
#include "audio/card_fixture.h"
#include "audio/offline_conditioning.h"
#include "program/memory_map.h"

namespace sonotrace {
namespace {

using test_support::CardFixture;
using test_support::OfflineConditioning;

enum class Kind { kMonitor, kCompare };

// A card on IRQ 7, whose interrupt arrives at vector 8 + 7 = 0x0F, with the audio handlers
// registered. Tests write samples into a DMA buffer and then raise the card's interrupt by hand,
// so each half arrives exactly when the test wants it.
struct CaptureFixture : CardFixture {
  CaptureFixture() {
    program.hardware.irq_line = 7;
    program.hardware.irq_vector = 0x0F;
    RegisterAudioHandlers(program);
  }
  // Stores each sample low byte first, as the card's DMA transfer would: -2 is 0xFFFE and becomes
  // FE, FF. ReadSamples is the inverse.
  void WriteSamples(uint32_t address, const std::vector<int16_t>& samples) {
    const auto bytes = pc.Ram(address, 2 * samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      bytes[2 * i] = static_cast<uint8_t>(samples[i]);
      bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
    }
  }
  std::vector<int16_t> ReadSamples(uint32_t address, std::size_t count) {
    const auto bytes = pc.Ram(address, 2 * count);
    std::vector<int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
      samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return samples;
  }
  // The card's interrupt at the end of a half, as an 16-bit transfer reports it.
  void CardInterrupt() {
    card.mixer[0x82] = 0x02;
    pc.Interrupt(program.hardware.irq_vector);
  }
};

// Runs both captures on a 16-bit and an 8-bit DMA channel. Channel 5 counts words and channel 1
// counts bytes, each programmed as the count less one. The monitor buffer has 2 * 234 samples, so
// 467 (0x01D3) words or 935 (0x03A7) bytes; the compare buffer has 2 * 256, so 511 or 1,023. The
// DSP length covers one half instead: 233 (0xE9) or 255 (0xFF) samples.
TEST(CaptureStart, ProgramsTheBufferOnTheRightChannelAndTheDsp) {
  struct Case {
    Kind kind;
    uint16_t dma16;
    uint16_t mode_port;
    uint16_t address_port;
    std::vector<uint8_t> address;
    uint16_t count_port;
    std::vector<uint8_t> count;
    uint8_t length_low;
  };
  // clang-format off
  const std::vector<Case> cases = {
      // 0x40400 / 2 = 0x20200 and 0x40000 / 2 = 0x20000 on the second controller.
      {Kind::kMonitor, 5, 0xD6, 0xC4, {0x00, 0x02}, 0xC6, {0xD3, 0x01}, 0xE9},
      {Kind::kMonitor, 1, 0x0B, 0x02, {0x00, 0x04}, 0x03, {0xA7, 0x03}, 0xE9},
      {Kind::kCompare, 5, 0xD6, 0xC4, {0x00, 0x00}, 0xC6, {0xFF, 0x01}, 0xFF},
      {Kind::kCompare, 1, 0x0B, 0x02, {0x00, 0x00}, 0x03, {0xFF, 0x03}, 0xFF},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "kind " << static_cast<int>(c.kind) << " dma16 " << c.dma16);
    CaptureFixture f;
    f.program.hardware.dma8_channel = 1;
    f.program.hardware.dma16_channel = c.dma16;
    // Stale values go in first, so that the zeros expected below prove a reset and the unchanged
    // ring position proves that it is kept.
    f.program.capture = {
        .half_counter = 9, .block_ready = 1, .pending_key = 0x1C0D, .ring_write_position = 2048};
    // In the interrupt mask a set bit blocks its line. Clearing bit 7 turns 0xB8 into 0x38, and
    // the other lines must stay as they were.
    f.pc.SetLatch(0x21, 0xB8);
    if (c.kind == Kind::kMonitor) {
      StartMonitorCapture(f.program);
    } else {
      StartCompareCapture(f.program);
    }
    // Channel 5 is channel 1 of the second controller, so both channels expect the same mode byte.
    EXPECT_EQ(f.pc.WritesTo(c.mode_port), std::vector<uint8_t>{0x55});  // auto-init + channel
    EXPECT_EQ(f.pc.WritesTo(c.address_port), c.address);
    EXPECT_EQ(f.pc.WritesTo(c.count_port), c.count);
    // Command 0x42 takes the input rate high byte first, here 0x1800 = 6,144 Hz. Then 0xBE starts
    // 16-bit auto-initialised input, 0x10 asks for signed mono, and the length follows low byte
    // first.
    EXPECT_EQ(f.card.dsp_bytes,
              (std::vector<uint8_t>{0x42, 0x18, 0x00, 0xBE, 0x10, c.length_low, 0x00}));
    EXPECT_EQ(f.pc.GetVector(0x0F), c.kind == Kind::kMonitor ? f.program.handlers.monitor_capture
                                                             : f.program.handlers.compare_capture);
    EXPECT_EQ(f.program.capture.half_counter, 0);
    EXPECT_EQ(f.program.capture.block_ready, 0);
    EXPECT_EQ(f.program.capture.pending_key, 0);
    EXPECT_EQ(f.program.capture.ring_write_position, 2048);  // carries over
    EXPECT_EQ(f.pc.In(0x21), 0x38);                          // IRQ 7 unmasked
    EXPECT_TRUE(f.pc.InterruptsEnabled());
    EXPECT_TRUE(f.pc.InterruptsOffThroughout(0, f.pc.log().size() - 1));
  }
}

TEST(MonitorCaptureHandler, FirstBlockIsReadyAfterTwoHalvesInTimeOrder) {
  CaptureFixture f;
  StartMonitorCapture(f.program);
  std::vector<int16_t> stream(3 * 234);
  // The values fall steadily, so no two samples are equal and a misplaced half would be noticed.
  for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<int16_t>(1000 - 7 * i);
  const auto half = [&](int h) {
    return std::vector<int16_t>(stream.begin() + 234 * h, stream.begin() + 234 * (h + 1));
  };
  f.pc.PressKey(0x011B);  // Esc waiting in the BIOS buffer

  f.WriteSamples(kMonitorDmaBufferAddress, half(0));
  f.CardInterrupt();
  EXPECT_EQ(f.program.capture.block_ready, 0);
  EXPECT_EQ(f.program.capture.pending_key, 0);  // keys are looked at once per block

  // The second half begins 234 samples of two bytes, 468 bytes, into the buffer.
  f.WriteSamples(kMonitorDmaBufferAddress + 468, half(1));
  f.CardInterrupt();
  EXPECT_EQ(f.program.capture.block_ready, 1);
  EXPECT_EQ(f.program.capture.half_counter, 2);
  EXPECT_EQ(f.program.capture.pending_key, 0x011B);
  EXPECT_TRUE(std::equal(f.program.capture.monitor_block.begin(),
                         f.program.capture.monitor_block.end(), stream.begin()));
  EXPECT_EQ(f.card.ack16_reads, 2);
  // Each of the two interrupts must be acknowledged at the card and ended at the interrupt
  // controller, or further ones would be held back.
  EXPECT_EQ(f.pc.WritesTo(0x20), (std::vector<uint8_t>{0x20, 0x20}));

  // The third half overwrites the oldest part; the newer part stays until its own turn.
  f.WriteSamples(kMonitorDmaBufferAddress, half(2));
  f.CardInterrupt();
  // In the stream 468 is a sample index, the start of the third half; it lands at the front of the
  // block again.
  EXPECT_TRUE(std::equal(f.program.capture.monitor_block.begin(),
                         f.program.capture.monitor_block.begin() + 234, stream.begin() + 468));
  EXPECT_EQ(f.program.capture.monitor_block[234], stream[234]);
}

// A signal whose slope bits vary: fixed-seed noise on a slow ramp.
std::vector<int16_t> NoisyRamp(std::size_t count) {
  std::mt19937 random(20240607);
  std::uniform_int_distribution<int> noise(-3000, 3000);
  std::vector<int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<int16_t>(static_cast<int>(i % 20000) - 10000 + noise(random));
  }
  return samples;
}

// Feeds 80 halves to the handler and compares it with a separate offline calculation. The ring
// holds 36,864 bytes, or 72 halves, so the run passes its end and overwrites the oldest 8 halves.
// Smoothing needs the two samples before each block, so both sides start from the same history and
// carry it from half to half.
TEST(CompareCaptureHandler, RingKeepsTheLastThreeSecondsAndHeadGetsTheSlopeBits) {
  CaptureFixture f;
  constexpr uint16_t kStartPosition = 3 * 512;  // left over from an earlier capture
  f.program.capture.ring_write_position = kStartPosition;
  f.program.conditioning.two_back = 120;
  f.program.conditioning.one_back = -5;
  f.program.conditioning.slope = 0x8000;
  OfflineConditioning offline{120, -5, 0x8000};
  StartCompareCapture(f.program);

  constexpr int kHalves = 80;
  const std::vector<int16_t> stream = NoisyRamp(256 * kHalves);
  for (int h = 0; h < kHalves; ++h) {
    const uint32_t half_address = kCompareDmaBufferAddress + 512 * static_cast<uint32_t>(h % 2);
    // A copy, because the offline smoothing changes it in place while the stream must stay raw for
    // the ring check at the end.
    std::vector<int16_t> block(stream.begin() + 256 * h, stream.begin() + 256 * (h + 1));
    f.WriteSamples(half_address, block);
    f.program.capture.block_ready = 0;
    f.CardInterrupt();
    ASSERT_EQ(f.program.capture.block_ready, 1);

    offline.Smooth(block);
    // The slope bits are taken from the smoothed samples, so this has to follow the smoothing. One
    // bit per sample makes 256 bits, the 32 bytes compared at the head of the work area.
    const std::vector<uint8_t> bits = offline.SlopeBits(block);
    const auto head = f.pc.Ram(kWorkAreaAddress, 32);
    ASSERT_TRUE(std::equal(head.begin(), head.end(), bits.begin())) << "half " << h;
    ASSERT_EQ(f.ReadSamples(half_address, 256), block) << "smoothed in place, half " << h;
    // After 72 halves the position has gone round once and is back where it began.
    if (h == 71) {
      EXPECT_EQ(f.program.capture.ring_write_position, kStartPosition);
    }
  }
  EXPECT_EQ(f.program.capture.half_counter, kHalves);
  EXPECT_EQ(f.program.conditioning.two_back, offline.two_back);
  EXPECT_EQ(f.program.conditioning.one_back, offline.one_back);

  // Read from RingWritePosition on, oldest first: exactly the last 18432 raw samples.
  const uint16_t position = f.program.capture.ring_write_position;
  // Here (1,536 + 40,960) % 36,864 = 5,632.
  EXPECT_EQ(position, (kStartPosition + kHalves * 512) % 36864);
  // The oldest sample is at the write position, so the ring is read in two pieces: 15,616 samples
  // up to its end, then 2,816 from its start. They must equal the unsmoothed stream, so the
  // handler has to copy a half before smoothing it.
  std::vector<int16_t> ring = f.ReadSamples(kInputRingAddress + position, (36864 - position) / 2);
  const std::vector<int16_t> wrapped = f.ReadSamples(kInputRingAddress, position / 2u);
  ring.insert(ring.end(), wrapped.begin(), wrapped.end());
  EXPECT_EQ(ring, std::vector<int16_t>(stream.end() - 18432, stream.end()));
}

TEST(WaitForBlock, ReturnsWhenABlockComesAndGivesUpAfterTwoSeconds) {
  CaptureFixture f;
  StartCompareCapture(f.program);
  // Set beforehand to show that a block which arrives clears the fault.
  f.program.card_status.no_input = 1;
  int idles = 0;
  // The idle hook plays the part of the interrupt handler and reports a block on the third pass.
  f.pc.on_idle = [&] {
    if (++idles == 3) f.program.capture.block_ready = 1;
  };
  EXPECT_TRUE(WaitForBlock(f.program));
  EXPECT_EQ(f.program.card_status.no_input, 0);
  EXPECT_EQ(f.program.capture.block_ready, 1);  // the caller clears it

  f.program.capture.block_ready = 0;
  idles = 0;
  f.pc.on_idle = [&] { ++idles; };
  EXPECT_FALSE(WaitForBlock(f.program));
  // The BIOS clock ticks about 18.2 times a second, so two seconds are 36.4 ticks. The expected
  // number of idle passes relies on one tick going by in each.
  EXPECT_EQ(idles, 37);  // 37 ticks are the first whole number past two seconds
  EXPECT_EQ(f.program.card_status.no_input, 1);
  EXPECT_EQ(f.program.card_status.input_lost, 1);
  EXPECT_EQ(CardFaultTexts(f.program.card_status)[0], "no input from the sound card");
}

}  // namespace
}  // namespace sonotrace
