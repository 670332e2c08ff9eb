// The comparison screen: a split screen whose upper 337 lines scroll the diagrams by the
// display start and pixel panning, and whose lower 143 lines show the status panel still.
//
// Video memory during a comparison (pixel rows of 640 pixels, 80 bytes per plane):
//   rows   0..142  the status panel (its text rows 0..13 are pixel rows 0..139)
//   rows 143..480  the first copy of the diagram strip
//   rows 481..818  the second copy
// A pixel address p is byte p / 8, bit 0x80 >> (p % 8).
#pragma once

#include <cstdint>

#include "program/program.h"

namespace sonotrace {

inline constexpr uint32_t kDiagramLines = 337;    // screen lines 0..336 scroll
inline constexpr uint32_t kPanelFirstLine = 337;  // screen lines 337..479: the panel
inline constexpr uint32_t kPanelPixelRows = 143;
inline constexpr uint32_t kPanelBytes = 11'440;  // 143 rows of 80 bytes
// ScrollPosition, the pixel address at the top left of the diagram area, runs through
// [kFirstCopyStart, kFirstCopyEnd) and then [kSecondCopyStart, kSecondCopyEnd).
inline constexpr uint32_t kFirstCopyStart = 91'520;    // row 143, x 0
inline constexpr uint32_t kFirstCopyEnd = 92'160;      // row 144, x 0
inline constexpr uint32_t kSecondCopyStart = 307'840;  // row 481, x 0
inline constexpr uint32_t kSecondCopyEnd = 308'480;    // row 482, x 0

// Clears all four planes of the 64 KiB window.
void ClearVideoMemory(Program& program);
// Clears the first `bytes` of all four planes (F5 clears the status panel's kPanelBytes).
void ClearVideoBytes(Program& program, uint32_t bytes);
// Waits for a retrace, then makes lines below 336 show video memory from address 0,
// unpanned.
void SetUpSplitScreen(Program& program);
// Programs the display start and the pixel panning from ScrollPosition; with the
// vertical-sync flag, the panning changes at a retrace.
void SetPanning(Program& program);
// Clears the screen, sets up the split, puts ScrollPosition at the start, draws the grid of
// the first copy, the "MMX request" notes on a processor without MMX, and the panel.
void SetUpComparisonScreen(Program& program);

}  // namespace sonotrace
