/*
 * Translates interrupt and DMA numbers into mixer register bits and checks a card's set-up through
 * the same lookups, so a number that passes also has a bit to report. The check returns at the
 * first fault, in the order port, IRQ, 8-bit DMA, 16-bit DMA.
 */
#include "platform/devices/sb16/sb16_config.h"

#include <array>
#include <span>
#include <utility>

namespace sonotrace::platform {
namespace {

// clang-format off
// Mixer 0x80: the card's interrupt line, one bit each.
constexpr std::array<std::pair<int, uint8_t>, 4> kIrqBits = {{
    {2, 0x01}, {5, 0x02}, {7, 0x04}, {10, 0x08},
}};
// Mixer 0x81: 8-bit channels in the low bits, 16-bit channels in the high bits.
constexpr std::array<std::pair<int, uint8_t>, 6> kDmaBits = {{
    {0, 0x01}, {1, 0x02}, {3, 0x08}, {5, 0x20}, {6, 0x40}, {7, 0x80},
}};
constexpr std::array<uint16_t, 4> kBasePorts = {0x220, 0x240, 0x260, 0x280};
// clang-format on

uint8_t BitOf(std::span<const std::pair<int, uint8_t>> table, int value) {
  for (const auto& [key, bits] : table) {
    if (key == value) return bits;
  }
  // Zero means not in the table; the checks below rely on it, so no entry may have zero bits.
  return 0;
}

}  // namespace

uint8_t IrqSettingBits(int irq) { return BitOf(kIrqBits, irq); }

uint8_t DmaSettingBits(int dma8, int dma16) {
  // The range tests keep a channel out of the wrong half; 1 and 5 give 0x02 | 0x20 = 0x22.
  const uint8_t low = dma8 <= 3 ? BitOf(kDmaBits, dma8) : 0;
  const uint8_t high = dma16 >= 5 ? BitOf(kDmaBits, dma16) : 0;
  return static_cast<uint8_t>(low | high);
}

std::string Sb16ConfigError(const Sb16Config& config) {
  bool port_ok = false;
  for (uint16_t port : kBasePorts) port_ok = port_ok || port == config.base_port;
  if (!port_ok) {
    return "sound card base port must be one of " + std::string(kSb16BasePorts);
  }
  if (config.irq != kNoIrq && IrqSettingBits(config.irq) == 0) {
    return "sound card IRQ must be one of " + std::string(kSb16Irqs);
  }
  if (config.dma8 != kNoDmaChannel && (config.dma8 > 3 || DmaSettingBits(config.dma8, 0) == 0)) {
    return "sound card 8-bit DMA channel must be one of " + std::string(kSb16Dma8Channels);
  }
  // The 8-bit argument must add no bits here: -1 matches no entry, while 0 would set 0x01 and hide
  // a bad channel.
  if (config.dma16 != kNoDmaChannel &&
      (config.dma16 < 5 || DmaSettingBits(kNoDmaChannel, config.dma16) == 0)) {
    return "sound card 16-bit DMA channel must be one of " + std::string(kSb16Dma16Channels);
  }
  return {};
}

}  // namespace sonotrace::platform
