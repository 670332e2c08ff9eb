/*
 * The rig wires an emulated Sound Blaster 16 to a virtual clock, an interrupt line and fake DMA
 * channels, and drives it through its ports as a driver would. The transfer starters share one
 * order: the DMA channel is programmed first, then the DSP gets the rate and the transfer command,
 * since the card may move data as soon as the command is complete. CaptureBlocks joins the parts
 * into a full recording with interrupts, acknowledgement and copying.
 */
#include "support/sb16_rig.h"

#include <gtest/gtest.h>

namespace sonotrace::test_support {
namespace {

using platform::Sb16Card;
constexpr int kResetPolls = 65'536;
constexpr int kDspWaitLimit = 1000;

}  // namespace

Sb16Rig::Sb16Rig(Options options) : with_dma16_channel_(options.with_dma16_channel) {
  // The card's configuration and the channel pointer passed below must agree that there is no
  // 16-bit channel. 16-bit sound then travels over dma8 as bytes.
  if (!with_dma16_channel_) options.config.dma16 = platform::kNoDmaChannel;
  card = std::make_unique<Sb16Card>(
      options.config, clock.NowFunction(), clock.events(), irq, &dma8,
      with_dma16_channel_ ? &dma16 : nullptr, options.audio, [this] { ++quit_requests; },
      [this](std::string_view line) { log.emplace_back(line); });
}

// Raises and drops the reset line, then polls for the ready byte 0xAA; another byte is read away
// and polling goes on. The clock advances by per_poll before each check, so 1 microsecond per poll
// gives the DSP about 65.5 ms before the result is false.
bool Sb16Rig::ResetDsp(platform::MachineTime per_poll) {
  Out(platform::kSb16DspReset, 1);
  clock.Advance(3 * kMicrosecond);
  Out(platform::kSb16DspReset, 0);
  for (int poll = 0; poll < kResetPolls; ++poll) {
    clock.Advance(per_poll);
    if ((In(platform::kSb16DspReadStatus) & 0x80) == 0) continue;
    if (In(platform::kSb16DspReadData) == 0xAA) return true;
  }
  return false;
}

void Sb16Rig::WriteDsp(uint8_t value) {
  // Bit 7 set means the DSP cannot take a byte yet. The loop ends after 1000 reads at the latest,
  // and the byte is then written whatever the status.
  for (int i = 0; i < kDspWaitLimit && (In(platform::kSb16DspWrite) & 0x80) != 0; ++i) {
  }
  Out(platform::kSb16DspWrite, value);
}

uint8_t Sb16Rig::ReadDsp() {
  for (int i = 0; i < kDspWaitLimit; ++i) {
    if ((In(platform::kSb16DspReadStatus) & 0x80) != 0) return In(platform::kSb16DspReadData);
  }
  // This marks the test as failed without ending it, so the caller carries on with 0.
  ADD_FAILURE() << "the DSP gave no data byte";
  return 0;
}

uint8_t Sb16Rig::ReadMixer(uint8_t index) {
  Out(platform::kSb16MixerIndex, index);
  return In(platform::kSb16MixerData);
}

void Sb16Rig::WriteMixer(uint8_t index, uint8_t value) {
  Out(platform::kSb16MixerIndex, index);
  Out(platform::kSb16MixerData, value);
}

void Sb16Rig::ApplyMixerSettings(int source, int input_volume, int output_volume) {
  // The masks select the left and right bits of the line input (0x18) or of the CD (0x06), or the
  // single microphone bit (0x01).
  const uint8_t bits = source == 0 ? 0x18 : source == 1 ? 0x06 : 0x01;
  // Volumes are five bits wide and sit at the top of the register: 20 becomes 0xA0. Larger values
  // wrap, so 32 acts as 0.
  const auto in = static_cast<uint8_t>((input_volume & 31) << 3);
  const auto out = static_cast<uint8_t>((output_volume & 31) << 3);
  // A write to register 0 resets the mixer whatever the value, so it has to come before the other
  // settings or it would undo them.
  WriteMixer(0x00, bits);
  WriteMixer(0x3C, bits);
  WriteMixer(0x3D, bits);
  WriteMixer(0x3E, bits);
  for (uint8_t reg = 0x36; reg <= 0x3A; ++reg) WriteMixer(reg, in);
  WriteMixer(0x30, out);
  WriteMixer(0x31, out);
  WriteMixer(0x34, 0);
  WriteMixer(0x35, 0);
  // The gain sits in the top two bits, so 0xC0 is its highest step.
  for (uint8_t reg = 0x3F; reg <= 0x42; ++reg) WriteMixer(reg, 0xC0);
  WriteMixer(0x43, 0);
}

void Sb16Rig::AcknowledgeInterrupt() {
  // Bit 1 of the interrupt status register marks a 16-bit transfer, which is acknowledged at a
  // different port from an 8-bit one. Reading the wrong port would leave the request standing.
  if ((ReadMixer(0x82) & 0x02) != 0) {
    In(platform::kSb16DspAck16);
  } else {
    In(platform::kSb16DspReadStatus);
  }
}

void Sb16Rig::OnInterrupt(std::function<void()> handler) {
  clock.set_after_events([this, handler = std::move(handler)] {
    if (irq.TakePending()) handler();
  });
}

// Records through a ring of two blocks and copies out the half that was just filled. With 512
// bytes to a block, interrupts 0, 1 and 2 read at offsets 0, 512 and 0. If the card stops
// interrupting, the time limit ends the wait, the test is marked as failed and the samples so far
// are returned.
std::vector<int16_t> Sb16Rig::CaptureBlocks(int blocks, uint32_t physical_address) {
  constexpr int kBlock = 256;
  std::vector<int16_t> samples;
  int half = 0;
  OnInterrupt([&] {
    AcknowledgeInterrupt();
    const uint32_t at = physical_address + (half % 2) * 2 * kBlock;
    for (int i = 0; i < kBlock; ++i) samples.push_back(SampleAt(at + 2 * i));
    ++half;
  });
  StartCapture16(physical_address, kBlock);
  const platform::MachineTime limit = clock.now() + (blocks + 2) * kSecond;
  clock.RunUntilTrue([&] { return half >= blocks; }, limit);
  EXPECT_EQ(half, blocks) << "the capture stopped interrupting";
  // The handler refers to local variables of this call, so it must be replaced before they go out
  // of scope.
  OnInterrupt([] {});
  return samples;
}

// The rate goes out high byte first but the length low byte first, and the length is sent as the
// count less one: 256 samples give 0xFF, 0x00. The count must lie between 1 and 65536, since 0
// would be sent as 65536.
void Sb16Rig::SendRateAndTransfer(uint8_t rate_command, uint8_t transfer_command, uint8_t mode,
                                  int samples) {
  WriteDsp(rate_command);
  WriteDsp(static_cast<uint8_t>(kProgramRateHz >> 8));
  WriteDsp(static_cast<uint8_t>(kProgramRateHz & 0xFF));
  WriteDsp(transfer_command);
  WriteDsp(mode);
  WriteDsp(static_cast<uint8_t>((samples - 1) & 0xFF));
  WriteDsp(static_cast<uint8_t>((samples - 1) >> 8));
}

void Sb16Rig::StartCapture16(uint32_t physical_address, int block_samples) {
  // DMA covers two blocks while the DSP counts one, so an interrupt comes at each half and one
  // half can be read while the other fills.
  const int buffer_samples = 2 * block_samples;
  if (with_dma16_channel_) {
    dma16.Program(physical_address, buffer_samples, FakeDmaChannel::Direction::kWriteToMemory,
                  true);
  } else {
    dma8.Program(physical_address, 2 * buffer_samples, FakeDmaChannel::Direction::kWriteToMemory,
                 true);
  }
  SendRateAndTransfer(0x42, 0xBE, 0x10, block_samples);
}

void Sb16Rig::StartPlayback16(uint32_t physical_address, int samples) {
  // A 16-bit channel counts words and an 8-bit channel bytes, so 100 samples are 100 or 200 units.
  Channel16().Program(physical_address, with_dma16_channel_ ? samples : 2 * samples,
                      FakeDmaChannel::Direction::kReadFromMemory, false);
  SendRateAndTransfer(0x41, 0xB0, 0x10, samples);
}

void Sb16Rig::StartRecord16(uint32_t physical_address, int samples) {
  Channel16().Program(physical_address, with_dma16_channel_ ? samples : 2 * samples,
                      FakeDmaChannel::Direction::kWriteToMemory, false);
  SendRateAndTransfer(0x42, 0xB8, 0x10, samples);
}

void Sb16Rig::StartPlayback8(uint32_t physical_address, int samples) {
  // One byte per sample, over dma8 whether or not the rig has a 16-bit channel.
  dma8.Program(physical_address, samples, FakeDmaChannel::Direction::kReadFromMemory, false);
  SendRateAndTransfer(0x41, 0xC0, 0x00, samples);
}

void Sb16Rig::StartRecord(uint32_t physical_address, int samples, bool sixteen_bit,
                          bool is_signed) {
  FakeDmaChannel& channel = sixteen_bit ? Channel16() : dma8;
  // For 100 samples this gives 100 words on the 16-bit channel, 200 bytes when 16-bit sound goes
  // over dma8, and 100 bytes for 8-bit sound.
  const int units = sixteen_bit && with_dma16_channel_ ? samples : (sixteen_bit ? 2 : 1) * samples;
  channel.Program(physical_address, units, FakeDmaChannel::Direction::kWriteToMemory, false);
  SendRateAndTransfer(0x42, sixteen_bit ? 0xB8 : 0xC8, is_signed ? 0x10 : 0x00, samples);
}

}  // namespace sonotrace::test_support
