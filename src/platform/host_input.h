// What the host hands to the machine: keys, the mouse, quit requests. Host backends (the
// SDL window, the event script, signal handlers) call this; the machine turns the calls into
// BIOS key words in the keyboard ring, mouse driver events and a pending quit request.
#pragma once

#include <cstdint>

namespace sonotrace::platform {

class HostInput {
 public:
  virtual ~HostInput() = default;
  // A BIOS key word: scan code in the high byte, character code in the low byte.
  virtual void KeyPressed(uint16_t bios_key) = 0;
  // Pointer position on the 640x480 screen and the button state (bit 0 left, bit 1 right).
  virtual void MouseState(uint16_t x, uint16_t y, uint16_t buttons) = 0;
  virtual void RequestQuit() = 0;
};

}  // namespace sonotrace::platform
