// The status panel of the comparison screen: 14 text rows at the bottom of the screen
// (video memory rows 0..139, shown on screen lines 337..479) with the Slots' remarks and
// coincidence counters, the times, the settings the keys change, and the key letters.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "program/program.h"
#include "screens/coincidence_counter.h"  // CounterCell, ShowCoincidenceCount, TextCell

namespace sonotrace {

inline constexpr int kPanelRows = 14;
// The frame rows in code page 866 and the column each starts at; rows 1..6 are alike.
struct PanelRow {
  uint8_t column = 0;
  std::string_view text;
};
extern const std::array<PanelRow, kPanelRows> kPanelFrame;

// Where the loop and the coincidence handling write their values.
inline constexpr TextCell kStartStampCell{8, 12};
inline constexpr TextCell kNowStampCell{9, 12};
inline constexpr TextCell kThresholdCell{8, 50};
inline constexpr TextCell kInputVolumeCell{9, 50};
inline constexpr TextCell kOutputVolumeCell{10, 50};
inline constexpr TextCell kCheckFilesCell{8, 73};
inline constexpr TextCell kAutoExitCell{9, 73};
inline constexpr TextCell kScrollingCell{12, 24};
inline constexpr TextCell kVerticalSyncCell{13, 24};
inline constexpr TextCell kSignalSourceCell{12, 69};
inline constexpr TextCell kPerformanceCell{11, 22};

// Draws the whole panel over cleared video memory, and refreshes NowStamp.
void DrawStatusPanel(Program& program);

// The single values, each in white at its cell.
void ShowThreshold(Program& program);
void ShowInputVolume(Program& program);
void ShowOutputVolume(Program& program);
void ShowCheckFilesFlag(Program& program);
void ShowAutoExitFlag(Program& program);
void ShowScrollingFlag(Program& program);
void ShowVerticalSyncFlag(Program& program);
void ShowSignalSource(Program& program);  // "LineIn", "  CD  " or " Mic. "
void ShowNowStamp(Program& program);
// Light red below 100 %: the turns did not keep pace with the input.
void ShowPerformance(Program& program, uint16_t percent);

}  // namespace sonotrace
