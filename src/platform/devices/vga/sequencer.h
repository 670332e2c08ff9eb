// The VGA sequencer (port pair 0x3C4/0x3C5). Of its registers only the map mask changes
// what the processor's writes do; the others are kept as written.
#pragma once

#include <cstdint>

#include "platform/devices/vga/indexed_registers.h"

namespace sonotrace::platform {

class VgaSequencer : public VgaIndexedRegisters<5> {
 public:
  enum Index : uint8_t {
    kReset = 0,
    kClockingMode = 1,
    kMapMask = 2,  // bit n set: processor writes reach plane n
    kCharacterMapSelect = 3,
    kMemoryMode = 4,
  };

  uint8_t map_mask() const { return Get(kMapMask) & 0x0F; }
};

}  // namespace sonotrace::platform
