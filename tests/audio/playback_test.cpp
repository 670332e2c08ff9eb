// The one-shot transfers at the ports: what the voice playback and the pattern transfers
// program into the DMA controllers and the DSP, the handler, and the bounded wait.
#include "audio/playback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "audio/audio_handlers.h"
#include "audio/card_fixture.h"
#include "audio/voice_sample.h"
#include "program/memory_map.h"

namespace sonotrace {
namespace {

using test_support::CardFixture;

enum class Kind { kVoice, kPlay, kRecord };

void Start(Program& program, Kind kind) {
  if (kind == Kind::kVoice) {
    PlayVoiceSample(program);
    return;
  }
  program.capture.transfer_direction = kind == Kind::kPlay ? kTransferPlay : kTransferRecord;
  StartPatternTransfer(program);
}

TEST(OneShotTransfers, ProgramTheChannelAndTheDspOfTheirTable) {
  struct Case {
    Kind kind;
    uint16_t dma16;  // 1: the card has no 16-bit channel of its own
    uint16_t mode_port;
    uint8_t mode;
    uint16_t address_port;
    std::vector<uint8_t> address;
    uint16_t page_port;
    uint8_t page;
    uint16_t count_port;
    std::vector<uint8_t> count;
    std::vector<uint8_t> dsp;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {Kind::kVoice, 5, 0x0B, 0x49, 0x02, {0x00, 0x00}, 0x83, 0x03, 0x03, {0xFF, 0x8F},
       {0x41, 0x18, 0x00, 0xC0, 0x00, 0xFF, 0x8F}},
      {Kind::kVoice, 1, 0x0B, 0x49, 0x02, {0x00, 0x00}, 0x83, 0x03, 0x03, {0xFF, 0x8F},
       {0x41, 0x18, 0x00, 0xC0, 0x00, 0xFF, 0x8F}},
      // Play starts at PatternBuffer byte 256: word address 0x20100 / 2 = 0x10080.
      {Kind::kPlay, 5, 0xD6, 0x49, 0xC4, {0x80, 0x00}, 0x8B, 0x02, 0xC6, {0xFF, 0x47},
       {0x41, 0x18, 0x00, 0xB0, 0x10, 0xFF, 0x47}},
      {Kind::kPlay, 1, 0x0B, 0x49, 0x02, {0x00, 0x01}, 0x83, 0x02, 0x03, {0xFF, 0x8F},
       {0x41, 0x18, 0x00, 0xB0, 0x10, 0xFF, 0x47}},
      {Kind::kRecord, 5, 0xD6, 0x45, 0xC4, {0x00, 0x00}, 0x8B, 0x02, 0xC6, {0x7F, 0x48},
       {0x42, 0x18, 0x00, 0xB8, 0x10, 0x7F, 0x48}},
      {Kind::kRecord, 1, 0x0B, 0x45, 0x02, {0x00, 0x00}, 0x83, 0x02, 0x03, {0xFF, 0x90},
       {0x42, 0x18, 0x00, 0xB8, 0x10, 0x7F, 0x48}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "kind " << static_cast<int>(c.kind) << " dma16 " << c.dma16);
    CardFixture f;
    f.program.hardware.dma8_channel = 1;
    f.program.hardware.dma16_channel = c.dma16;
    f.program.hardware.irq_line = 5;
    f.program.hardware.irq_vector = 0x0D;
    RegisterAudioHandlers(f.program);
    f.program.capture.transfer_done = 1;
    f.pc.SetLatch(0x21, 0xB8);
    Start(f.program, c.kind);

    EXPECT_EQ(f.pc.WritesTo(c.mode_port), std::vector<uint8_t>{c.mode});
    EXPECT_EQ(f.pc.WritesTo(c.address_port), c.address);
    EXPECT_EQ(f.pc.WritesTo(c.page_port), std::vector<uint8_t>{c.page});
    EXPECT_EQ(f.pc.WritesTo(c.count_port), c.count);
    EXPECT_EQ(f.card.dsp_bytes, c.dsp);
    // No speaker command, nothing on the other controller.
    EXPECT_TRUE(f.pc.WritesTo(c.mode_port == 0x0B ? 0xD6 : 0x0B).empty());

    EXPECT_EQ(f.program.capture.transfer_done, 0);
    EXPECT_EQ(f.pc.GetVector(0x0D), f.program.handlers.transfer);
    EXPECT_EQ(f.pc.In(0x21), 0x98);  // IRQ 5 unmasked, nothing else changed
    EXPECT_TRUE(f.pc.InterruptsEnabled());
    // The whole set-up runs with interrupts off, so no half-programmed card interrupts.
    EXPECT_TRUE(f.pc.InterruptsOffThroughout(0, f.pc.log().size() - 1));
  }
}

TEST(PlayVoiceSample, PlacesTheSampleInConventionalMemory) {
  CardFixture f;
  RegisterAudioHandlers(f.program);
  PlayVoiceSample(f.program);
  const auto memory = f.pc.Ram(kVoiceSampleAddress, kVoiceSampleBytes);
  EXPECT_TRUE(std::equal(memory.begin(), memory.end(), kVoiceSample.begin()));
}

TEST(VoiceSample, IsTheCommittedDataAndSoundsLikeSpeech) {
  std::ifstream file(SONOTRACE_SOURCE_DIR "/data/voice_sample.u8", std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  ASSERT_EQ(bytes.size(), kVoiceSample.size());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), kVoiceSample.begin()));
  // Unsigned with centre 128: quiet at the start, loud somewhere in the middle.
  auto peak = [](auto first, auto last) {
    int most = 0;
    for (auto it = first; it != last; ++it) most = std::max(most, std::abs(*it - 128));
    return most;
  };
  EXPECT_LT(peak(kVoiceSample.begin(), kVoiceSample.begin() + 1000), 8);
  EXPECT_GT(peak(kVoiceSample.begin(), kVoiceSample.end()), 64);
}

TEST(TransferHandler, AcknowledgesMasksTheTransferChannelAndSetsDone) {
  struct Case {
    uint16_t dma16;
    uint8_t status;
    uint16_t mask_port;
    uint8_t mask;
  };
  // With both channels the 8-bit one has stopped by itself after the voice: only the
  // 16-bit channel is masked.
  for (const Case c :
       {Case{5, 0x01, 0xD4, 0x05}, Case{1, 0x01, 0x0A, 0x05}, Case{6, 0x02, 0xD4, 0x06}}) {
    CardFixture f;
    f.program.hardware.dma8_channel = 1;
    f.program.hardware.dma16_channel = c.dma16;
    f.program.hardware.irq_line = 10;
    f.program.hardware.irq_vector = 0x72;
    RegisterAudioHandlers(f.program);
    PlayVoiceSample(f.program);
    f.card.mixer[0x82] = c.status;
    f.pc.ClearLog();
    f.pc.Interrupt(0x72);
    EXPECT_EQ(f.program.capture.transfer_done, 1);
    EXPECT_EQ(f.card.ack8_reads + f.card.ack16_reads, 1);
    EXPECT_EQ(f.card.ack16_reads, c.status == 0x02 ? 1 : 0);
    EXPECT_EQ(f.pc.WritesTo(c.mask_port), std::vector<uint8_t>{c.mask});
    EXPECT_EQ(f.pc.WritesTo(0x20), std::vector<uint8_t>{0x20});
    EXPECT_EQ(f.pc.WritesTo(0xA0), std::vector<uint8_t>{0x20});
  }
}

TEST(WaitForTransferDone, ReturnsWhenTheInterruptComes) {
  CardFixture f;
  RegisterAudioHandlers(f.program);
  f.program.capture.transfer_direction = kTransferPlay;
  StartPatternTransfer(f.program);
  int idles = 0;
  f.pc.on_idle = [&] {
    if (++idles == 50) f.pc.Interrupt(f.program.hardware.irq_vector);
  };
  EXPECT_TRUE(WaitForTransferDone(f.program));
  EXPECT_EQ(idles, 50);
  EXPECT_EQ(f.program.card_status.transfer_unfinished, 0);
}

TEST(WaitForTransferDone, GivesUpTwoSecondsAfterTheTransferShouldHaveEnded) {
  struct Case {
    Kind kind;
    uint32_t limit_ticks;
  };
  // 18.2 ticks a second: 6 s + 2 s and 3.02 s + 2 s.
  for (const Case c : {Case{Kind::kVoice, 146}, Case{Kind::kPlay, 92}, Case{Kind::kRecord, 92}}) {
    CardFixture f;
    RegisterAudioHandlers(f.program);
    f.pc.SetTicks(0x1800B0 - 20);  // the wait runs across midnight
    Start(f.program, c.kind);
    int idles = 0;
    f.pc.on_idle = [&] {
      ++idles;
      // The BIOS starts again at 0 at midnight.
      if (f.pc.ReadWord(0x46C) == (0x1800B0 & 0xFFFF) && f.pc.ReadWord(0x46E) == 0x18) {
        f.pc.SetTicks(0);
      }
    };
    EXPECT_FALSE(WaitForTransferDone(f.program));
    EXPECT_EQ(static_cast<uint32_t>(idles), c.limit_ticks) << static_cast<int>(c.kind);
    EXPECT_EQ(f.program.card_status.transfer_unfinished, 1);
    EXPECT_EQ(CardFaultTexts(f.program.card_status)[0],
              "the sound card did not finish its transfer");
  }
}

}  // namespace
}  // namespace sonotrace
