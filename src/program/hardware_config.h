// The hardware found at start-up.
#pragma once

#include <array>
#include <cstdint>

namespace sonotrace {

struct HardwareConfig {
  uint8_t mouse_present = 0;  // 0xFF when a mouse driver answered
  uint8_t mmx_present = 0;    // 1 or 0
  uint16_t base_port = 0x220;
  uint8_t dsp_major = 0;
  uint8_t dsp_minor = 0;
  uint16_t irq_line = 5;           // 2, 5, 7 or 10
  uint8_t irq_vector = 0x0D;       // the vector that belongs to the IRQ line
  uint16_t dma8_channel = 1;       // 0, 1 or 3
  uint16_t dma16_channel = 5;      // 5, 6, 7, or the 8-bit channel when the card has none
  uint8_t virtual_dma_absent = 0;  // 0 when the BIOS reports virtual DMA services, 1 if not
};

// Mixer registers 0x04..0x46 as they were at start-up, put back at exit.
inline constexpr int kMixerSnapshotFirst = 0x04;
inline constexpr int kMixerSnapshotBytes = 67;
using MixerSnapshot = std::array<uint8_t, kMixerSnapshotBytes>;

}  // namespace sonotrace
