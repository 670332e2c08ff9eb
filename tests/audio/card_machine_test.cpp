// The card access, the captures and the one-shot transfers through the virtual Sound
// Blaster 16 on the assembled PC: real DSP answers, mixer registers, DMA and interrupts in
// machine time, input from memory and output to a collecting backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "audio/capture.h"
#include "audio/card_machine_fixture.h"
#include "audio/offline_conditioning.h"
#include "audio/playback.h"
#include "audio/voice_sample.h"
#include "program/memory_map.h"

namespace sonotrace {
namespace {

using platform::DspResetMode;
using platform::MachineTime;
using platform::Sb16Config;
using test_support::CardMachine;
using test_support::EightBitOnlyCard;
using test_support::OfflineConditioning;
using test_support::Ramp16;

// Machine time counts nanoseconds, so a millisecond is a million units.
constexpr MachineTime kMs = 1'000'000;

// Fields not set here keep the virtual card's defaults.
Sb16Config CardAt(uint16_t base, DspResetMode reset = DspResetMode::kNormal) {
  Sb16Config card;
  card.base_port = base;
  card.reset_mode = reset;
  return card;
}

// Detect tries the bases in ascending order, so the card at 0x280 is found only after three failed
// resets. A card that never answers must make the whole search fail.
TEST(CardOnTheMachine, FoundAtItsBasePortAfterAnyPreamble) {
  for (const uint16_t base : {0x220, 0x240, 0x260, 0x280}) {
    for (const DspResetMode mode : {DspResetMode::kNormal, DspResetMode::kLate}) {
      CardMachine m(CardAt(base, mode));
      ASSERT_TRUE(m.Detect()) << std::hex << base << " mode " << static_cast<int>(mode);
      EXPECT_EQ(m.program->hardware.base_port, base);
      EXPECT_EQ(m.program->hardware.dsp_major, 4);
      EXPECT_EQ(m.program->hardware.dsp_minor, 13);
    }
  }
  CardMachine silent(CardAt(0x220, DspResetMode::kNever));
  EXPECT_FALSE(silent.Detect());
}

// The virtual card encodes its resources into the mixer registers and the program decodes them
// again. The last case has no 16-bit channel, and the program then enters 8-bit channel 1 for both
// kinds of transfer.
TEST(CardOnTheMachine, MixerReportsTheResourcesOfTheCard) {
  struct Case {
    int irq;
    int dma8;
    int dma16;
    uint16_t line;
    uint8_t vector;
    uint16_t expected_dma16;
  };
  for (const Case c :
       {Case{5, 1, 5, 5, 0x0D, 5}, Case{7, 0, 6, 7, 0x0F, 6}, Case{10, 3, 7, 10, 0x72, 7},
        Case{2, 1, platform::kNoDmaChannel, 2, 0x71, 1}}) {
    Sb16Config card;
    card.irq = c.irq;
    card.dma8 = c.dma8;
    card.dma16 = c.dma16;
    CardMachine m(card);
    ASSERT_TRUE(m.Detect()) << "irq " << c.irq;
    EXPECT_EQ(m.program->hardware.irq_line, c.line);
    EXPECT_EQ(m.program->hardware.irq_vector, c.vector);
    EXPECT_EQ(m.program->hardware.dma8_channel, c.dma8);
    EXPECT_EQ(m.program->hardware.dma16_channel, c.expected_dma16);
  }
}

// Input and output get the same level in each case, so all seven volume registers must read the
// same byte: level 22 gives 22 * 8 = 0xB0.
TEST(CardOnTheMachine, MixerSettingsReadBackFromTheCard) {
  struct Case {
    uint8_t source;
    uint8_t level;
    uint8_t bits;
    uint8_t volume;
  };
  for (const Case c : {Case{0, 22, 0x18, 0xB0}, Case{1, 31, 0x06, 0xF8}, Case{2, 0, 0x01, 0x00}}) {
    CardMachine m;
    ASSERT_TRUE(m.Detect());
    m.program->settings.source = c.source;
    m.program->settings.input_volume = c.level;
    m.program->settings.output_volume = c.level;
    ApplyMixerSettings(*m.program);
    for (const uint8_t reg : {0x3C, 0x3D, 0x3E}) {
      EXPECT_EQ(ReadMixer(*m.program, reg), c.bits) << "source " << int{c.source};
    }
    for (const uint8_t reg : {0x36, 0x37, 0x38, 0x39, 0x3A, 0x30, 0x31}) {
      EXPECT_EQ(ReadMixer(*m.program, reg), c.volume) << "level " << int{c.level};
    }
    for (const uint8_t reg : {0x3F, 0x40, 0x41, 0x42}) EXPECT_EQ(ReadMixer(*m.program, reg), 0xC0);
    EXPECT_EQ(ReadMixer(*m.program, 0x34), 0);
  }
}

TEST(CardOnTheMachine, RestoreMixerBringsBackWhatAnotherProgramLeft) {
  CardMachine m;
  ASSERT_TRUE(m.Detect());
  // Another program's set-up before ours: odd levels, tone and switches.
  for (uint8_t reg = 0x30; reg <= 0x46; ++reg) {
    // The cast keeps the low byte: register 0x30 gets 0x5A + 528 = 0x26A, stored as 0x6A.
    // Neighbouring registers differ by 11, so a shifted restore is noticed.
    WriteMixer(*m.program, reg, static_cast<uint8_t>(0x5A + 11 * reg));
  }
  // The reference is read back from the card rather than taken from the written bytes, so it holds
  // whatever the card kept of them.
  std::vector<uint8_t> before;
  for (int reg = 0x04; reg <= 0x46; ++reg)
    before.push_back(ReadMixer(*m.program, static_cast<uint8_t>(reg)));
  SaveMixer(*m.program);
  m.program->settings.source = 2;
  ApplyMixerSettings(*m.program);
  MuteInputMonitor(*m.program);
  RestoreMixer(*m.program);
  for (int reg = 0x04; reg <= 0x46; ++reg) {
    EXPECT_EQ(ReadMixer(*m.program, static_cast<uint8_t>(reg)),
              before[static_cast<std::size_t>(reg - 4)])
        << "register " << std::hex << reg;
  }
}

// A signal whose slope bits vary: fixed-seed noise on a slow ramp.
std::vector<int16_t> NoisyRamp(std::size_t count) {
  // The fixed seed makes every call with the same count return the same samples, so both passes of
  // a channel loop hear the same input.
  std::mt19937 random(77);
  std::uniform_int_distribution<int> noise(-2500, 2500);
  std::vector<int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The ramp rises by 1 per sample and the noise reaches 2500 either way, so the slope changes
    // sign often. The sum stays between -10500 and 10499 and fits in 16 bits.
    samples[i] = static_cast<int16_t>(static_cast<int>(i % 16000) - 8000 + noise(random));
  }
  return samples;
}

// Where a run of samples starts inside the input, or -1.
long FindRun(const std::vector<int16_t>& input, const std::vector<int16_t>& run) {
  // Finds the first place where the run occurs whole and without gaps; a single lost or repeated
  // sample gives -1.
  const auto it = std::search(input.begin(), input.end(), run.begin(), run.end());
  return it == input.end() ? -1 : static_cast<long>(it - input.begin());
}

// Runs once with a 16-bit channel and once with all samples going through the 8-bit one. The block
// must be the same either way.
TEST(MonitorCaptureThroughTheCard, FirstBlockHolds468ConsecutiveInputSamples) {
  for (const bool own_16bit : {true, false}) {
    SCOPED_TRACE(own_16bit ? "16-bit channel" : "8-bit channel only");
    const std::vector<int16_t> input = Ramp16(6144 * 2);
    CardMachine m(own_16bit ? Sb16Config{} : EightBitOnlyCard(), input);
    m.Prepare();
    StartMonitorCapture(*m.program);
    if (!own_16bit) {
      // An 8-bit channel counts bytes and holds the count less one: 468 samples * 2 - 1 = 935.
      EXPECT_EQ(m.machine().dma_controller(0).channel(1).base_count(), 935);
    }
    const MachineTime start = m.Now();
    ASSERT_TRUE(WaitForBlock(*m.program));
    // The block is reported only after the interrupts of both halves.
    EXPECT_EQ(m.program->capture.half_counter, 2);
    // Two halves of 234 samples at 6144 Hz.
    EXPECT_NEAR(static_cast<double>(m.Now() - start), 468.0 / 6144 * 1e9, 2.0 * kMs);
    const auto& block = m.program->capture.monitor_block;
    const std::vector<int16_t> samples(block.begin(), block.end());
    // Position 0 means that the capture lost nothing at its start.
    EXPECT_EQ(FindRun(input, samples), 0);
    HaltCapture(*m.program);
  }
}

TEST(MonitorCaptureThroughTheCard, KeyIsPendingWithinABlockAndStaysInTheBiosBuffer) {
  CardMachine m({}, Ramp16(6144 * 2));
  m.Prepare();
  StartMonitorCapture(*m.program);
  ASSERT_TRUE(WaitForBlock(*m.program));
  // The caller clears the flag after taking a block; left set, it would still announce the block
  // already taken.
  m.program->capture.block_ready = 0;
  // The high byte 0x1E is the scan code and the low byte 0x61 the character.
  m.machine().KeyPressed(0x1E61);  // 'a'
  ASSERT_TRUE(WaitForBlock(*m.program));
  EXPECT_EQ(m.program->capture.pending_key, 0x1E61);
  // The capture only looks at the key, so whoever handles it later can still read it from the BIOS
  // buffer.
  EXPECT_EQ(m.machine().PeekKey(), std::optional<uint16_t>(0x1E61));
  HaltCapture(*m.program);
}

// The ring holds the raw input, while the bits at the head of the work area come from the smoothed
// samples of the newest half. One half is 256 samples, or 512 bytes, and 72 halves fill the
// 36864-byte ring, which is 3 seconds at 6144 Hz.
TEST(CompareCaptureThroughTheCard, RingHoldsTheLastThreeSecondsAndHeadTheirSlopeBits) {
  for (const bool own_16bit : {true, false}) {
    SCOPED_TRACE(own_16bit ? "16-bit channel" : "8-bit channel only");
    // 72 halves fill the ring once, and the 4 more overwrite its oldest part.
    constexpr int kHalves = 76;
    const std::vector<int16_t> input = NoisyRamp(256 * (kHalves + 8));
    CardMachine m(own_16bit ? Sb16Config{} : EightBitOnlyCard(), input);
    m.Prepare();
    // Starting at byte 2560 instead of 0 makes the write position wrap in the middle of the run.
    constexpr uint16_t kStartPosition = 5 * 512;
    m.program->capture.ring_write_position = kStartPosition;
    // The offline reference starts from the program's own filter state. It has to be copied before
    // the capture starts, because the handler moves that state on with each half.
    OfflineConditioning offline{m.program->conditioning.two_back, m.program->conditioning.one_back,
                                m.program->conditioning.slope};
    StartCompareCapture(*m.program);
    if (!own_16bit) {
      // Two halves of 256 samples are 1024 bytes, less one.
      EXPECT_EQ(m.machine().dma_controller(0).channel(1).base_count(), 1023);
    }
    m.program->capture.block_ready = 0;
    for (int h = 0; h < kHalves; ++h) {
      ASSERT_TRUE(WaitForBlock(*m.program)) << "half " << h;
      m.program->capture.block_ready = 0;
      // The counter steps once per half, so a missed or doubled interrupt is caught at the half
      // where it happens.
      ASSERT_EQ(m.program->capture.half_counter, static_cast<uint8_t>(h + 1));
      // A copy, since smoothing works in place and the raw input is needed again for the ring.
      std::vector<int16_t> block(input.begin() + 256 * h, input.begin() + 256 * (h + 1));
      offline.Smooth(block);
      const std::vector<uint8_t> bits = offline.SlopeBits(block);
      // 256 samples give one bit each, so 32 bytes.
      const auto head = m.machine().Ram(kWorkAreaAddress, 32);
      ASSERT_TRUE(std::equal(head.begin(), head.end(), bits.begin())) << "half " << h;
      if (h == 71) {
        // After 72 halves, 72 * 512 = 36864 bytes have been written and the position is back where
        // it began.
        EXPECT_EQ(m.program->capture.ring_write_position, kStartPosition);
      }
    }
    HaltCapture(*m.program);
    const uint16_t position = m.program->capture.ring_write_position;
    // The write position points at the oldest sample, so reading from there to the end and then
    // from 0 gives time order. Here it is 2560 + 4 * 512 = 4608: 16128 samples come first, then
    // the wrapped 2304.
    std::vector<int16_t> ring = m.ReadSamples(kInputRingAddress + position, (36864 - position) / 2);
    const std::vector<int16_t> wrapped = m.ReadSamples(kInputRingAddress, position / 2u);
    ring.insert(ring.end(), wrapped.begin(), wrapped.end());
    EXPECT_EQ(ring, std::vector<int16_t>(input.begin() + 256 * (kHalves - 72),
                                         input.begin() + 256 * kHalves));
  }
}

TEST(CaptureThroughTheCard, HaltedCardGivesNoInputAfterTwoSeconds) {
  // Six seconds of input outlast the test, so the missing blocks come from the halt and not from
  // the input running out.
  CardMachine m({}, NoisyRamp(6144 * 6));
  m.Prepare();
  StartCompareCapture(*m.program);
  ASSERT_TRUE(WaitForBlock(*m.program));
  HaltCapture(*m.program);
  m.program->capture.block_ready = 0;
  const MachineTime start = m.Now();
  EXPECT_FALSE(WaitForBlock(*m.program));
  // The wait may end up to 50 ms short of two seconds.
  EXPECT_GE(m.Now() - start, 1'950 * kMs);
  EXPECT_EQ(m.program->card_status.no_input, 1);
  EXPECT_EQ(CardFaultTexts(m.program->card_status)[0], "no input from the sound card");
}

// The program leaves the voice (DAC) volume at the card's default, 14 dB down; at its top
// the output path is unity and the played samples come out unchanged.
void VoiceVolumeToTop(Program& program) {
  // Must run after Prepare, whose mixer set-up begins with a reset of the mixer.
  WriteMixer(program, 0x32, 0xF8);
  WriteMixer(program, 0x33, 0xF8);
}

TEST(PatternTransfersThroughTheCard, PlayedPatternEqualsItsStoredSamples) {
  for (const bool own_16bit : {true, false}) {
    SCOPED_TRACE(own_16bit ? "16-bit channel" : "8-bit channel only");
    CardMachine m(own_16bit ? Sb16Config{} : EightBitOnlyCard());
    m.Prepare();
    MuteInputMonitor(*m.program);
    VoiceVolumeToTop(*m.program);
    // The first 128 samples of the buffer are not part of the pattern.
    std::vector<int16_t> buffer = Ramp16(18560, 13);
    m.WriteSamples(kPatternBufferAddress, buffer);
    // The direction has to be set before the start, which picks the transfer's beginning and
    // length by it.
    m.program->capture.transfer_direction = kTransferPlay;
    const MachineTime start = m.Now();
    StartPatternTransfer(*m.program);
    if (!own_16bit) {
      // Playback leaves out the first 128 of 18560 samples: 18432 * 2 - 1 = 36863 bytes.
      EXPECT_EQ(m.machine().dma_controller(0).channel(1).base_count(), 36863);
    }
    // TransferDone stays 0 while samples are still to come, and is 1 once the last moved.
    while (m.program->capture.transfer_done == 0) {
      // Fails if all samples are out while the flag is still 0, which also keeps the loop from
      // running for ever.
      ASSERT_LT(m.output.samples().size(), 18432u);
      m.machine().Idle();
    }
    EXPECT_EQ(m.output.samples(), std::vector<int16_t>(buffer.begin() + 128, buffer.end()));
    // 18432 samples at 6144 Hz take exactly 3 seconds.
    EXPECT_NEAR(static_cast<double>(m.Now() - start), 3e9, 5.0 * kMs);
    EXPECT_TRUE(WaitForTransferDone(*m.program));
  }
}

// Recording fills all 18560 samples, but playback starts at sample 128, so the output matches the
// input from there on.
TEST(PatternTransfersThroughTheCard, RecordingFillsTheBufferAndPlaysBackWithoutItsStart) {
  for (const bool own_16bit : {true, false}) {
    SCOPED_TRACE(own_16bit ? "16-bit channel" : "8-bit channel only");
    const std::vector<int16_t> input = Ramp16(6144 * 4, 5);
    CardMachine m(own_16bit ? Sb16Config{} : EightBitOnlyCard(), input);
    m.Prepare();
    m.program->capture.transfer_direction = kTransferRecord;
    const MachineTime start = m.Now();
    StartPatternTransfer(*m.program);
    if (!own_16bit) {
      // The recording's full length in bytes, less one: 18560 * 2 - 1.
      EXPECT_EQ(m.machine().dma_controller(0).channel(1).base_count(), 37119);
    }
    ASSERT_TRUE(WaitForTransferDone(*m.program));
    EXPECT_NEAR(static_cast<double>(m.Now() - start), 18560.0 / 6144 * 1e9, 5.0 * kMs);
    const std::vector<int16_t> recorded = m.ReadSamples(kPatternBufferAddress, 18560);
    EXPECT_EQ(recorded, std::vector<int16_t>(input.begin(), input.begin() + 18560));

    // Shuts the finished recording down, its interrupt, DMA channel and DSP, before the same
    // channel is set up in the other direction.
    StopCard(*m.program);
    // Takes the input out of the output mix, which would otherwise add to the played samples
    // compared below.
    MuteInputMonitor(*m.program);
    VoiceVolumeToTop(*m.program);
    m.program->capture.transfer_direction = kTransferPlay;
    StartPatternTransfer(*m.program);
    ASSERT_TRUE(WaitForTransferDone(*m.program));
    EXPECT_EQ(m.output.samples(), std::vector<int16_t>(input.begin() + 128, input.begin() + 18560));
  }
}

TEST(VoiceSampleThroughTheCard, PlaysForSixSeconds) {
  CardMachine m;
  m.Prepare();
  MuteInputMonitor(*m.program);
  VoiceVolumeToTop(*m.program);
  const MachineTime start = m.Now();
  PlayVoiceSample(*m.program);
  ASSERT_TRUE(WaitForTransferDone(*m.program));
  EXPECT_NEAR(static_cast<double>(m.Now() - start), 6e9, 5.0 * kMs);
  // The full count is checked here, as the loop below looks only at every 97th sample.
  ASSERT_EQ(m.output.samples().size(), kVoiceSample.size());
  // 8-bit unsigned: centre 128, one step is 256 of the 16-bit output.
  for (std::size_t i = 0; i < kVoiceSample.size(); i += 97) {
    // A stored 128 plays as 0, 0 as -32768 and 255 as 32512.
    EXPECT_EQ(m.output.samples()[i], (kVoiceSample[i] - 128) * 256) << "sample " << i;
  }
}

TEST(TransfersThroughTheCard, AnUnansweredTransferIsReportedNotWaitedForEver) {
  // The card raises IRQ 5 while the program listens on IRQ 7: the interrupt never arrives.
  CardMachine m;
  m.Prepare();
  // Changed only after Prepare, because detection would overwrite both fields with the card's real
  // settings.
  m.program->hardware.irq_line = 7;
  m.program->hardware.irq_vector = 0x0F;
  m.program->capture.transfer_direction = kTransferPlay;
  const MachineTime start = m.Now();
  StartPatternTransfer(*m.program);
  EXPECT_FALSE(WaitForTransferDone(*m.program));
  // The limit is well past the 3 seconds the playback needs: it matches the 18560 / 6144 = 3.021
  // seconds of a full recording plus 2 more.
  EXPECT_NEAR(static_cast<double>(m.Now() - start), 5.021e9, 60.0 * kMs);
  EXPECT_EQ(m.program->card_status.transfer_unfinished, 1);
}

}  // namespace
}  // namespace sonotrace
