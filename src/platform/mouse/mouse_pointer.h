// The mouse driver's graphics pointer as the display draws it over the picture.
#pragma once

#include <array>
#include <cstdint>

namespace sonotrace::platform {

struct MousePointer {
  bool visible = false;  // the driver's show/hide counter is at 0
  uint16_t x = 0;        // hot spot position on the 640x480 screen
  uint16_t y = 0;
  int16_t hot_x = 0;
  int16_t hot_y = 0;
  // Rows 0..15 of the screen mask (AND), then rows 0..15 of the cursor mask (XOR); bit 15 is
  // the leftmost pixel.
  std::array<uint16_t, 32> masks{};
};

}  // namespace sonotrace::platform
