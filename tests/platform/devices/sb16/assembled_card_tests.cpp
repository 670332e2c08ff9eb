// The card in the assembled PC: programmed through the machine's ports, moving samples
// through the machine's own DMA controllers and raising its line at the interrupt
// controllers, as the program will use it.
#include <gtest/gtest.h>

#include <vector>

#include "host/run/system_host_time.h"
#include "platform/assembled_pc.h"
#include "support/memory_audio.h"

namespace sonotrace::test_support {
namespace {

using platform::AssembledPc;
using platform::AssembledPcConfig;
using platform::Machine;
using platform::MachineTime;

constexpr uint16_t kBase = 0x240;
constexpr uint32_t kBuffer = 0x2'4000;  // word-aligned, inside one 128 KiB page
constexpr int kBlock = 256;

AssembledPcConfig Config(platform::AudioInput* input, int dma16) {
  AssembledPcConfig config;
  config.machine.time_mode = platform::TimeMode::kVirtual;
  config.machine.host_time = &host::SystemTime();
  config.card.base_port = kBase;
  config.card.irq = 7;
  config.card.dma8 = 3;
  config.card.dma16 = dma16;
  config.audio = {input, input, input, nullptr};
  return config;
}

void WriteDsp(Machine& m, uint8_t value) {
  while ((m.In(kBase + 0x0C) & 0x80) != 0) {
  }
  m.Out(kBase + 0x0C, value);
}

bool ResetDsp(Machine& m) {
  m.Out(kBase + 0x06, 1);
  m.Out(kBase + 0x06, 0);
  for (int poll = 0; poll < 65'536; ++poll) {
    if ((m.In(kBase + 0x0E) & 0x80) != 0 && m.In(kBase + 0x0A) == 0xAA) return true;
  }
  return false;
}

void WriteMixer(Machine& m, uint8_t index, uint8_t value) {
  m.Out(kBase + 0x04, index);
  m.Out(kBase + 0x05, value);
}

// The program's capture start: DMA mode 0x54 on the 16-bit channel (words) or, without one,
// on the 8-bit channel (bytes), then the DSP rate and transfer bytes.
void StartCapture(Machine& m, bool on_dma16) {
  if (on_dma16) {  // channel 7 of the second controller
    m.Out(0xD4, 0x04 | 3);
    m.Out(0xD8, 0x54);
    m.Out(0xD6, 0x54 | 3);
    m.Out(0xCC, static_cast<uint8_t>(kBuffer >> 1));
    m.Out(0xCC, static_cast<uint8_t>(kBuffer >> 9));
    m.Out(0x8A, static_cast<uint8_t>(kBuffer >> 16));
    m.Out(0xCE, static_cast<uint8_t>((2 * kBlock - 1) & 0xFF));
    m.Out(0xCE, static_cast<uint8_t>((2 * kBlock - 1) >> 8));
    m.Out(0xD4, 3);
  } else {  // channel 3 of the first controller
    m.Out(0x0A, 0x04 | 3);
    m.Out(0x0C, 0x54);
    m.Out(0x0B, 0x54 | 3);
    m.Out(0x06, static_cast<uint8_t>(kBuffer));
    m.Out(0x06, static_cast<uint8_t>(kBuffer >> 8));
    m.Out(0x82, static_cast<uint8_t>(kBuffer >> 16));
    m.Out(0x07, static_cast<uint8_t>((4 * kBlock - 1) & 0xFF));
    m.Out(0x07, static_cast<uint8_t>((4 * kBlock - 1) >> 8));
    m.Out(0x0A, 3);
  }
  for (uint8_t byte : {0x42, 0x18, 0x00, 0xBE, 0x10, 0xFF, 0x00}) WriteDsp(m, byte);
}

TEST(AssembledCard, CaptureFillsMemoryThroughTheMachinesDmaAndRaisesIrqSeven) {
  for (int dma16 : {7, platform::kNoDmaChannel}) {
    SCOPED_TRACE(dma16 == 7 ? "16-bit channel 7" : "8-bit channel 3 in bytes");
    const std::vector<int16_t> ramp = Ramp16(4 * kBlock, 11);
    VectorAudioInput input(ramp);
    AssembledPc pc(Config(&input, dma16));
    Machine& m = pc.machine();
    m.DisableInterrupts();
    ASSERT_TRUE(ResetDsp(m));
    m.Out(kBase + 0x04, 0x80);
    EXPECT_EQ(m.In(kBase + 0x05), 0x04) << "IRQ 7";
    m.Out(kBase + 0x04, 0x81);
    EXPECT_EQ(m.In(kBase + 0x05), dma16 == 7 ? 0x88 : 0x08);
    WriteMixer(m, 0x00, 0x18);
    for (uint8_t reg : {0x3D, 0x3E}) WriteMixer(m, reg, 0x18);
    for (uint8_t reg : {0x38, 0x39}) WriteMixer(m, reg, 0xB0);
    for (uint8_t reg : {0x3F, 0x40}) WriteMixer(m, reg, 0xC0);
    m.Out(0x21, m.In(0x21) & ~0x80);  // unmask IRQ 7

    StartCapture(m, dma16 == 7);
    const MachineTime start = m.Now();
    m.RunUntil(platform::TimeOfTick(start, kBlock, 6144) + 1000);
    EXPECT_EQ(m.pics().Pending(), 7) << "the card's request waits at the controller";
    for (int i = 0; i < kBlock; ++i) {
      ASSERT_EQ(static_cast<int16_t>(m.ReadWord(kBuffer + 2 * i)), ramp[i]) << i;
    }
    EXPECT_EQ(m.ReadWord(kBuffer + 2 * kBlock), 0) << "the second half is still to come";
  }
}

TEST(AssembledCard, CommandsTheCardLacksReachTheMachinesDebugLog) {
  AssembledPc pc(Config(nullptr, 5));
  Machine& m = pc.machine();
  ASSERT_TRUE(ResetDsp(m));
  WriteDsp(m, 0x99);
  EXPECT_EQ(m.debug_log().CountContaining("0x99"), 1u);
}

}  // namespace
}  // namespace sonotrace::test_support
