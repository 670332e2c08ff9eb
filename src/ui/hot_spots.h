// HotSpotTable: the clickable places of the main screen, as TextGrid cells.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace sonotrace {

struct HotSpot {
  uint8_t row = 0;
  uint8_t first_column = 0;
  uint8_t width = 0;  // in cells
};

inline constexpr int kHotSpotCount = 89;
extern const std::array<HotSpot, kHotSpotCount> kHotSpotTable;

// Spot indexes with a role of their own.
inline constexpr uint8_t kSpotCompareHeading = 60;
inline constexpr uint8_t kSpotExit = 61;
inline constexpr uint8_t kSpotHelp = 62;
inline constexpr uint8_t kSpotSignal = 63;
inline constexpr uint8_t kSpotSource = 64;
inline constexpr uint8_t kSpotLineIn = 65;
inline constexpr uint8_t kSpotCd = 66;
inline constexpr uint8_t kSpotMic = 67;
inline constexpr uint8_t kSpotInputUp = 68;
inline constexpr uint8_t kSpotInputDown = 69;
inline constexpr uint8_t kSpotPerformance = 70;
inline constexpr uint8_t kSpotScrollUp = 71;
inline constexpr uint8_t kSpotScrollDown = 72;
inline constexpr uint8_t kSpotFirstScrollCell = 73;
inline constexpr uint8_t kSpotLastScrollCell = 84;
inline constexpr uint8_t kSpotYes = 85;
inline constexpr uint8_t kSpotNo = 86;
inline constexpr uint8_t kSpotOutputUp = 87;
inline constexpr uint8_t kSpotOutputDown = 88;

// The first spot, from index 0 upward, that covers the cell; none when no spot does.
std::optional<uint8_t> FindHotSpot(uint8_t row, uint8_t column);

}  // namespace sonotrace
