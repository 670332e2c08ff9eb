// Mixer registers through the ports, the configuration registers and the level curve.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "platform/devices/sb16/gain_curve.h"
#include "platform/devices/sb16/mixer.h"
#include "support/sb16_rig.h"

namespace sonotrace::test_support {
namespace {

using platform::Sb16Config;

// One register as the test drives it: what it reads after a reset, a byte to write, and what must
// come back. For 0x31, writing 0xB7 must read 0xB0, because the low three bits are not kept.
struct RegisterCase {
  uint8_t index;
  uint8_t reset_value;
  uint8_t written;
  uint8_t read_back;  // the bits the register keeps
};
// clang-format off
constexpr std::array<RegisterCase, 24> kRegisters = {{
    {0x30, 0xC0, 0xFF, 0xF8}, {0x31, 0xC0, 0xB7, 0xB0},
    {0x32, 0xC0, 0x0F, 0x08}, {0x33, 0xC0, 0xFF, 0xF8},
    {0x34, 0xC0, 0x00, 0x00}, {0x35, 0xC0, 0x13, 0x10},
    {0x36, 0x00, 0xB0, 0xB0}, {0x37, 0x00, 0xFF, 0xF8},
    {0x38, 0x00, 0xB3, 0xB0}, {0x39, 0x00, 0x08, 0x08},
    {0x3A, 0x00, 0xFF, 0xF8}, {0x3B, 0x00, 0xFF, 0xC0},
    {0x3C, 0x1F, 0xFF, 0x1F}, {0x3D, 0x15, 0xFF, 0x7F},
    {0x3E, 0x0B, 0x18, 0x18}, {0x3F, 0x00, 0xFF, 0xC0},
    {0x40, 0x00, 0x40, 0x40}, {0x41, 0x00, 0xC0, 0xC0},
    {0x42, 0x00, 0xBF, 0x80}, {0x43, 0x00, 0x01, 0x01},
    {0x44, 0x80, 0x80, 0x80}, {0x45, 0x80, 0x80, 0x80},
    {0x46, 0x80, 0x80, 0x80}, {0x47, 0x80, 0x80, 0x80},
}};
// clang-format on

TEST(Sb16Mixer, RegistersReadBackTheBitsTheyKeepAndResetToTheCardDefaults) {
  // The rig is new and has had no mixer reset yet, so the first loop checks the power-up values;
  // the last loop checks that a write to 0x00 brings the same ones back.
  Sb16Rig rig;
  for (const RegisterCase& r : kRegisters) {
    EXPECT_EQ(rig.ReadMixer(r.index), r.reset_value) << std::hex << int{r.index};
    rig.WriteMixer(r.index, r.written);
    EXPECT_EQ(rig.ReadMixer(r.index), r.read_back) << std::hex << int{r.index};
  }
  rig.WriteMixer(0x00, 0x18);  // any value resets
  for (const RegisterCase& r : kRegisters) {
    EXPECT_EQ(rig.ReadMixer(r.index), r.reset_value) << std::hex << int{r.index};
  }
  // Only the microphone's automatic gain control (0x43 = 1) is reported as not modelled.
  ASSERT_EQ(rig.log.size(), 1u);
  // The table writes the tone registers 0x44 to 0x47 with their flat value 0x80, because a value
  // away from flat is logged too and would spoil the count of one.
  EXPECT_NE(rig.log[0].find("automatic gain control"), std::string::npos);
}

// Level 22 reads back as 0xB0, since the five level bits sit at the top of the register: 22 x 8 =
// 176. The source number picks the switch bits: 0 gives 0x18 (line), 1 gives 0x06 (CD), 2 gives
// 0x01 (microphone).
TEST(Sb16Mixer, ProgramSetUpReadsBackAsWritten) {
  struct Case {
    int source;
    uint8_t bits;
  };
  for (Case c : {Case{0, 0x18}, Case{1, 0x06}, Case{2, 0x01}}) {
    Sb16Rig rig;
    rig.ApplyMixerSettings(c.source, 22, 22);
    EXPECT_EQ(rig.ReadMixer(0x3C), c.bits);
    EXPECT_EQ(rig.ReadMixer(0x3D), c.bits);
    EXPECT_EQ(rig.ReadMixer(0x3E), c.bits);
    for (uint8_t reg = 0x36; reg <= 0x3A; ++reg) EXPECT_EQ(rig.ReadMixer(reg), 0xB0);
    EXPECT_EQ(rig.ReadMixer(0x30), 0xB0);
    EXPECT_EQ(rig.ReadMixer(0x31), 0xB0);
    EXPECT_EQ(rig.ReadMixer(0x32), 0xC0) << "voice stays at its reset value";
    EXPECT_EQ(rig.ReadMixer(0x3F), 0xC0);
  }
}

// 0x80 shows the IRQ as one bit (2, 5, 7, 10 as 0x01, 0x02, 0x04, 0x08). 0x81 sets the bit
// numbered like each DMA channel, so channels 1 and 5 give 0x02 + 0x20 = 0x22. An absent resource
// leaves its bits clear.
TEST(Sb16Mixer, ConfigurationRegistersReportTheCardsResources) {
  struct Case {
    int irq, dma8, dma16;
    uint8_t irq_bits, dma_bits;
  };
  // clang-format off
  const Case cases[] = {
      {5, 1, 5, 0x02, 0x22},  {2, 0, 6, 0x01, 0x41},  {7, 3, 7, 0x04, 0x88},
      {10, 1, platform::kNoDmaChannel, 0x08, 0x02},
      {platform::kNoIrq, platform::kNoDmaChannel, platform::kNoDmaChannel, 0x00, 0x00},
  };
  // clang-format on
  for (const Case& c : cases) {
    Sb16Rig::Options options;
    options.config.irq = c.irq;
    options.config.dma8 = c.dma8;
    options.config.dma16 = c.dma16;
    Sb16Rig rig(options);
    EXPECT_EQ(rig.ReadMixer(0x80), c.irq_bits) << "IRQ " << c.irq;
    EXPECT_EQ(rig.ReadMixer(0x81), c.dma_bits) << "DMA " << c.dma8 << "/" << c.dma16;
    // Read-only: a write changes nothing and is logged.
    rig.WriteMixer(0x80, 0x0F);
    rig.WriteMixer(0x81, 0xFF);
    EXPECT_EQ(rig.ReadMixer(0x80), c.irq_bits);
    EXPECT_EQ(rig.ReadMixer(0x81), c.dma_bits);
    EXPECT_EQ(rig.log.size(), 2u);
  }
}

// Each rejected row differs from the accepted 0x220, IRQ 5, DMA 1 and 5 in one field, so a failure
// points at the check for that field. A missing 16-bit channel is valid.
TEST(Sb16Config, OnlyTheCardsOwnResourcesAreAccepted) {
  struct Case {
    uint16_t port;
    int irq, dma8, dma16;
    bool ok;
  };
  // clang-format off
  const Case cases[] = {
      {0x220, 5, 1, 5, true}, {0x280, 10, 3, 7, true}, {0x240, 2, 0, platform::kNoDmaChannel, true},
      {0x230, 5, 1, 5, false}, {0x220, 9, 1, 5, false}, {0x220, 5, 2, 5, false},
      {0x220, 5, 5, 5, false}, {0x220, 5, 1, 4, false}, {0x220, 5, 1, 1, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    Sb16Config config;
    config.base_port = c.port;
    config.irq = c.irq;
    config.dma8 = c.dma8;
    config.dma16 = c.dma16;
    EXPECT_EQ(platform::Sb16ConfigError(config).empty(), c.ok)
        << std::hex << c.port << std::dec << " " << c.irq << " " << c.dma8 << " " << c.dma16;
  }
}

TEST(Sb16Mixer, SavedRegistersComeBackExactlyWhenWrittenInAscendingOrder) {
  // The older registers below 0x30 are views of the newer ones; a program that saves
  // 0x04..0x46 and writes them back in ascending order must get every byte back.
  Sb16Rig rig;
  rig.WriteMixer(0x32, 0x98);
  rig.WriteMixer(0x33, 0x50);
  rig.WriteMixer(0x3A, 0x68);
  rig.WriteMixer(0x44, 0x30);
  std::array<uint8_t, 67> saved{};
  for (int i = 0; i < 67; ++i) saved[i] = rig.ReadMixer(static_cast<uint8_t>(0x04 + i));
  rig.ApplyMixerSettings(1, 31, 3);
  // Ascending order writes a newer register after its older view, which has fewer bits. A write
  // through a view sets the lowest level bit, as 0x9C to 0x22 gives 0x98 and 0xC8, so if it came
  // last it would turn a level such as 0x50 into 0x58.
  for (int i = 0; i < 67; ++i) rig.WriteMixer(static_cast<uint8_t>(0x04 + i), saved[i]);
  for (int i = 0; i < 67; ++i) {
    EXPECT_EQ(rig.ReadMixer(static_cast<uint8_t>(0x04 + i)), saved[i]) << std::hex << 0x04 + i;
  }
}

// An older register holds a level in fewer than five bits. Written, four bits move up and the
// freed bit is set: 9 becomes 10011, which is 0x98. Read, the top bits show: 0x50 and 0xF8 give
// 0x5F, and the three-bit 0x0A shows 0xE0 as 7.
TEST(Sb16Mixer, OlderRegistersShowTheNewerVolumes) {
  Sb16Rig rig;
  rig.WriteMixer(0x22, 0x9C);  // master: left 9, right 12 of 15
  EXPECT_EQ(rig.ReadMixer(0x30), 0x98);
  EXPECT_EQ(rig.ReadMixer(0x31), 0xC8);
  rig.WriteMixer(0x38, 0x50);
  rig.WriteMixer(0x39, 0xF8);
  EXPECT_EQ(rig.ReadMixer(0x2E), 0x5F);
  rig.WriteMixer(0x3A, 0xE0);
  EXPECT_EQ(rig.ReadMixer(0x0A), 0x07);
}

TEST(Sb16Mixer, UnmodelledRegistersAreLoggedOnce) {
  Sb16Rig rig;
  rig.WriteMixer(0x10, 0x12);
  rig.WriteMixer(0x10, 0x13);
  rig.WriteMixer(0x44, 0x40);  // treble away from flat is not modelled either
  ASSERT_EQ(rig.log.size(), 2u);
  EXPECT_NE(rig.log[0].find("0x10"), std::string::npos);
  EXPECT_EQ(rig.ReadMixer(0x10), 0x00);
}

// Levels count in thirds of a doubling: 0xB0 is level 22 of 31, so 22 - 31 = -9, and gain 0xC0 is
// three doublings, +9. The sum 0 is unity.
TEST(Sb16GainCurve, ProgramLevelWithHighestGainIsExactlyUnity) {
  EXPECT_EQ(platform::GainQ24(platform::VolumeThirds(0xB0) + platform::GainThirds(0xC0)),
            platform::kUnityGainQ24);
  // Three level steps are one gain step; one level step is 2^(1/3), about 2 dB.
  EXPECT_EQ(platform::GainQ24(-3), platform::kUnityGainQ24 / 2);
  EXPECT_NEAR(20 * std::log10(static_cast<double>(platform::GainQ24(1)) /
                              static_cast<double>(platform::kUnityGainQ24)),
              2.007, 0.001);
  EXPECT_EQ(platform::VolumeThirds(0xF8), 0);
  EXPECT_EQ(platform::VolumeThirds(0x00), -31);
}

TEST(Sb16GainCurve, ApplyRoundsToNearestAndSaturates) {
  const int64_t half = platform::kUnityGainQ24 / 2;
  EXPECT_EQ(platform::ApplyGainQ24(1001 * half), 501);    // 500.5 rounds up
  EXPECT_EQ(platform::ApplyGainQ24(-1001 * half), -500);  // -500.5 rounds up too
  EXPECT_EQ(platform::ApplyGainQ24(int64_t{40000} * platform::kUnityGainQ24), 32767);
  EXPECT_EQ(platform::ApplyGainQ24(int64_t{-40000} * platform::kUnityGainQ24), -32768);
}

// Line has the bits 0x18, CD 0x06 and the microphone 0x01, and one bit on one side is enough. 0x15
// and 0x0B each hold one line bit, one CD bit and the microphone bit; 0x60 holds none of them.
TEST(Sb16MixFactors, InputSwitchesChooseTheCapturedSources) {
  struct Case {
    uint8_t left, right;
    std::array<bool, 3> selected;  // line, CD, microphone
  };
  const Case cases[] = {
      {0x18, 0x18, {true, false, false}}, {0x06, 0x06, {false, true, false}},
      {0x01, 0x01, {false, false, true}}, {0x15, 0x0B, {true, true, true}},
      {0x10, 0x00, {true, false, false}}, {0x60, 0x60, {false, false, false}},
  };
  for (const Case& c : cases) {
    platform::Sb16Mixer mixer;
    // Level 0xB0 (-9 thirds) with input gain 0xC0 (+9) gives unity, so capture_q24 depends on the
    // switches alone.
    for (uint8_t reg = 0x36; reg <= 0x3A; ++reg) mixer.Write(reg, 0xB0);
    for (uint8_t reg = 0x3F; reg <= 0x40; ++reg) mixer.Write(reg, 0xC0);
    mixer.Write(0x3D, c.left);
    mixer.Write(0x3E, c.right);
    for (int s = 0; s < 3; ++s) {
      EXPECT_EQ(mixer.factors().selected[s], c.selected[s]) << s;
      // A selected source comes through at unity, whichever of its channels are switched.
      EXPECT_EQ(mixer.factors().capture_q24[s], c.selected[s] ? platform::kUnityGainQ24 : 0)
          << std::hex << int{c.left} << "/" << int{c.right} << " source " << s;
    }
  }
}

}  // namespace
}  // namespace sonotrace::test_support
