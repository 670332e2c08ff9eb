// The VGA CRT controller (port pair 0x3D4/0x3D5). The registers are kept as written; the
// accessors assemble the values the renderer uses from their scattered bits.
#pragma once

#include <cstdint>

#include "platform/devices/vga/indexed_registers.h"

namespace sonotrace::platform {

class VgaCrtc : public VgaIndexedRegisters<25> {
 public:
  enum Index : uint8_t {
    kOverflow = 0x07,     // bit 4: line compare bit 8
    kMaxScanLine = 0x09,  // bit 6: line compare bit 9
    kCursorStart = 0x0A,  // bits 0..4 first cursor scan line, bit 5 cursor off
    kCursorEnd = 0x0B,    // bits 0..4 last cursor scan line
    kStartAddressHigh = 0x0C,
    kStartAddressLow = 0x0D,
    kCursorLocationHigh = 0x0E,
    kCursorLocationLow = 0x0F,
    kOffset = 0x13,       // words per display row
    kLineCompare = 0x18,  // bits 0..7 of the line compare value
  };
  static constexpr uint8_t kOverflowLineCompareBit = 0x10;
  static constexpr uint8_t kMaxScanLineCompareBit = 0x40;
  static constexpr uint8_t kCursorOffBit = 0x20;
  // All ten bits set: the compare never matches a displayed line, so there is no split.
  static constexpr int kLineCompareOff = 0x3FF;

  uint16_t start_address() const {
    return static_cast<uint16_t>(Get(kStartAddressHigh) << 8 | Get(kStartAddressLow));
  }
  // The last display line that shows memory from the start address; later lines show memory
  // from address 0.
  int line_compare() const {
    return Get(kLineCompare) | ((Get(kOverflow) & kOverflowLineCompareBit) ? 0x100 : 0) |
           ((Get(kMaxScanLine) & kMaxScanLineCompareBit) ? 0x200 : 0);
  }
  int row_pitch_bytes() const { return Get(kOffset) * 2; }
  uint16_t cursor_location() const {
    return static_cast<uint16_t>(Get(kCursorLocationHigh) << 8 | Get(kCursorLocationLow));
  }
  bool cursor_enabled() const { return (Get(kCursorStart) & kCursorOffBit) == 0; }
  int cursor_first_line() const { return Get(kCursorStart) & 0x1F; }
  int cursor_last_line() const { return Get(kCursorEnd) & 0x1F; }
};

}  // namespace sonotrace::platform
