// The BIOS data area at segment 0x0040 as far as the program reads it or the BIOS keeps it:
// the keyboard ring pointers and buffer, the tick count, and the byte whose bit 5 says that
// virtual DMA services are present.
#pragma once

#include <cstdint>

#include "platform/core/physical_memory.h"
#include "platform/pc.h"

namespace sonotrace::platform {

class BiosDataArea {
 public:
  static constexpr uint32_t kSegmentBase = 0x400;
  // The ring's bounds as the BIOS also records them (0040:0080 and 0040:0082).
  static constexpr uint32_t kKeyboardBufferStartField = 0x480;
  static constexpr uint32_t kKeyboardBufferEndField = 0x482;
  static constexpr uint16_t kKeyboardBufferStart = kBiosKeyboardBuffer - kSegmentBase;  // 0x1E
  static constexpr uint16_t kKeyboardBufferEnd = kKeyboardBufferStart + 32;             // 16 words
  static constexpr uint32_t kMidnightFlag = 0x470;
  // Ticks in a day: the BIOS wraps the count at midnight (1,573,040 = 0x1800B0).
  static constexpr uint32_t kTicksPerDay = 0x1800B0;
  static constexpr uint8_t kVdsPresentBit = 0x20;

  explicit BiosDataArea(PhysicalMemory& memory);

  // Power-on values: an empty keyboard ring, the tick count, the virtual DMA bit.
  void Initialise(uint32_t tick_count, bool virtual_dma_services);

  uint32_t tick_count();
  // The BIOS timer interrupt's work: one more tick, wrapping at midnight with the flag set.
  void AdvanceTick();

 private:
  PhysicalMemory& memory_;
};

}  // namespace sonotrace::platform
