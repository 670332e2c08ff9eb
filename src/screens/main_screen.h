// The main screen between comparisons: the input monitor, the control panel, the pattern
// table with its scroll bar and the counters below it. The menu (main_menu.h) decides when
// each part is redrawn and where the focus highlight stands.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "program/capture_state.h"
#include "program/program.h"

namespace sonotrace {

// Every static element in drawing order, then the table, the volumes, the source and the
// focus highlight. Neither clears the screen nor sets the video mode.
void DrawMainScreen(Program& program);
// The 12 rows from ListTop, the scroll thumb, both counters, the COMPARE heading's colour
// and the performance field. Also removes a focus highlight that stood on a table cell.
void DrawPatternTable(Program& program);
// Programs the mixer, then writes both volumes.
void ShowVolumes(Program& program);
// Programs the mixer, then shows the selected source in white. (The comparison screen has
// its own ShowSignalSource in its status panel.)
void ShowSelectedSource(Program& program);
// The dotted frame, the zero line and the label of the input monitor.
void DrawMonitorFrame(Program& program);
// Every remembered point row back to the start value; done with each new frame.
void ResetInputMonitor(Program& program);
// Moves the 468 points of the trace to the block's smoothed samples.
void UpdateInputMonitor(Program& program, std::span<const int16_t, kMonitorBlockSamples> block);

// The pixel row of a sample's point: 19 (most positive) .. 274 (most negative wraps there).
uint16_t MonitorRow(int16_t sample);

// Geometry of the monitor, for the tests.
inline constexpr uint16_t kMonitorFirstColumn = 13;
inline constexpr uint16_t kMonitorStartRow = 27;

}  // namespace sonotrace
