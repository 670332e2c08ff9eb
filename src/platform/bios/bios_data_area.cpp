/*
 * Keeps the BIOS variables in the PC's physical memory itself, with no copy here, so the program
 * and the BIOS see the same values.
 */
#include "platform/bios/bios_data_area.h"

namespace sonotrace::platform {

BiosDataArea::BiosDataArea(PhysicalMemory& memory) : memory_(memory) {}

void BiosDataArea::Initialise(uint32_t tick_count, bool virtual_dma_services) {
  // Equal head and tail pointers mean an empty ring.
  memory_.WriteWord(kBiosKeyboardHead, kKeyboardBufferStart);
  memory_.WriteWord(kBiosKeyboardTail, kKeyboardBufferStart);
  memory_.WriteWord(kKeyboardBufferStartField, kKeyboardBufferStart);
  memory_.WriteWord(kKeyboardBufferEndField, kKeyboardBufferEnd);
  memory_.WriteDword(kBiosTickCount, tick_count % kTicksPerDay);
  memory_.Write(kMidnightFlag, 0);
  // Only the virtual DMA bit is changed; the byte's other bits are kept.
  const uint8_t flags = memory_.Read(kBiosVdsFlags);
  memory_.Write(kBiosVdsFlags,
                virtual_dma_services ? (flags | kVdsPresentBit) : (flags & ~kVdsPresentBit));
}

uint32_t BiosDataArea::tick_count() { return memory_.ReadDword(kBiosTickCount); }

void BiosDataArea::AdvanceTick() {
  uint32_t ticks = memory_.ReadDword(kBiosTickCount) + 1;
  // A count of 0x1800AF becomes 0 and sets the midnight flag.
  if (ticks >= kTicksPerDay) {
    ticks = 0;
    memory_.Write(kMidnightFlag, 1);
  }
  memory_.WriteDword(kBiosTickCount, ticks);
}

}  // namespace sonotrace::platform
