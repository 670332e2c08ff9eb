// The VGA graphics controller (port pair 0x3CE/0x3CF): how processor reads and writes of the
// A0000 window combine the data, the latches and the four planes (see planes.h).
#pragma once

#include <cstdint>

#include "platform/devices/vga/indexed_registers.h"

namespace sonotrace::platform {

class VgaGraphicsController : public VgaIndexedRegisters<9> {
 public:
  enum Index : uint8_t {
    kSetReset = 0,
    kEnableSetReset = 1,
    kColourCompare = 2,
    kDataRotate = 3,  // bits 0..2 rotate count, bits 3..4 the logical operation
    kReadMapSelect = 4,
    kMode = 5,  // bits 0..1 write mode, bit 3 read mode
    kMiscellaneous = 6,
    kColourDontCare = 7,
    kBitMask = 8,
  };
  enum class LogicalOperation : uint8_t { kReplace = 0, kAnd = 1, kOr = 2, kXor = 3 };

  uint8_t set_reset() const { return Get(kSetReset) & 0x0F; }
  uint8_t enable_set_reset() const { return Get(kEnableSetReset) & 0x0F; }
  uint8_t colour_compare() const { return Get(kColourCompare) & 0x0F; }
  int rotate_count() const { return Get(kDataRotate) & 0x07; }
  LogicalOperation logical_operation() const {
    return static_cast<LogicalOperation>((Get(kDataRotate) >> 3) & 0x03);
  }
  int read_map() const { return Get(kReadMapSelect) & 0x03; }
  int write_mode() const { return Get(kMode) & 0x03; }
  int read_mode() const { return (Get(kMode) >> 3) & 0x01; }
  uint8_t colour_dont_care() const { return Get(kColourDontCare) & 0x0F; }
  uint8_t bit_mask() const { return Get(kBitMask); }
};

}  // namespace sonotrace::platform
