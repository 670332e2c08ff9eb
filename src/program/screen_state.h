// Bytes the screen layer shares with the mouse event handler.
#pragma once

#include <cstdint>

namespace sonotrace {

struct ScreenState {
  uint8_t waiting_for_key = 0;  // WaitingForKey: a left click clears it
  uint8_t selected_spot = 0;    // SelectedSpot
  uint8_t dialog_state = 0;     // DialogState
  uint16_t number_base = 10;    // NumberBase
  uint8_t cyrillic_mode = 0;    // CyrillicMode: 1 while the remark editor types Cyrillic (RUS)
};

}  // namespace sonotrace
