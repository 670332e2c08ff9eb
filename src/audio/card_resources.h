// The card's interrupt and DMA settings as its mixer reports them (registers 0x80 and
// 0x81), mapped to what the HardwareConfig holds. Start-up reads the registers and stops
// the program when a setting is not one of these.
#pragma once

#include <cstdint>
#include <optional>

namespace sonotrace {

struct IrqSetting {
  uint16_t line = 0;   // as the card reports it: 2, 5, 7 or 10
  uint8_t vector = 0;  // the vector the interrupt arrives on
};

struct DmaSetting {
  uint16_t dma8_channel = 0;   // 0, 1 or 3
  uint16_t dma16_channel = 0;  // 5, 6, 7, or the 8-bit channel when the card has none
};

// Nothing unless exactly one known IRQ bit is set in the low four bits.
std::optional<IrqSetting> DecodeIrqSetting(uint8_t mixer_irq_register);
// Nothing unless the 8-bit part names one known channel.
std::optional<DmaSetting> DecodeDmaSetting(uint8_t mixer_dma_register);

}  // namespace sonotrace
