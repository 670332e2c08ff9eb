// Bytes the screen layer shares with the mouse event handler.
#pragma once

#include <array>
#include <cstdint>

#include "program/capture_state.h"

namespace sonotrace {

struct ScreenState {
  uint8_t waiting_for_key = 0;  // WaitingForKey: a left click clears it
  uint8_t selected_spot = 24;   // SelectedSpot: the PLAY cell of the first table row
  uint8_t dialog_state = 0;     // DialogState
  uint16_t number_base = 10;    // NumberBase
  uint8_t cyrillic_mode = 0;    // CyrillicMode: 1 while the remark editor types Cyrillic (RUS)
  // The input monitor of the main screen: the pixel row of each column's last point.
  std::array<uint16_t, kMonitorBlockSamples> monitor_rows{};
  // Whether the points at monitor_rows are drawn (not after a reset of the rows).
  uint8_t monitor_points_drawn = 0;
};

}  // namespace sonotrace
