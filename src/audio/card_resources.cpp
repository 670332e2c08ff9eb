#include "audio/card_resources.h"

namespace sonotrace {

std::optional<IrqSetting> DecodeIrqSetting(uint8_t mixer_irq_register) {
  // IRQ 2 arrives as IRQ 9 on the second interrupt controller, whose vectors start at 0x70.
  // clang-format off
  switch (mixer_irq_register & 0x0F) {
    case 0x08: return IrqSetting{10, 0x72};
    case 0x04: return IrqSetting{7, 0x0F};
    case 0x02: return IrqSetting{5, 0x0D};
    case 0x01: return IrqSetting{2, 0x71};
    default:   return std::nullopt;
  }
  // clang-format on
}

std::optional<DmaSetting> DecodeDmaSetting(uint8_t mixer_dma_register) {
  DmaSetting setting;
  // clang-format off
  switch (mixer_dma_register & 0x0B) {
    case 0x01: setting.dma8_channel = 0; break;
    case 0x02: setting.dma8_channel = 1; break;
    case 0x08: setting.dma8_channel = 3; break;
    default:   return std::nullopt;
  }
  switch (mixer_dma_register & 0xE0) {
    case 0x20: setting.dma16_channel = 5; break;
    case 0x40: setting.dma16_channel = 6; break;
    case 0x80: setting.dma16_channel = 7; break;
    default:   setting.dma16_channel = setting.dma8_channel; break;
  }
  // clang-format on
  return setting;
}

}  // namespace sonotrace
