#include "ui/hot_spots.h"

namespace sonotrace {
namespace {

constexpr int kTableRows = 12;
constexpr uint8_t kFirstTableRow = 31;

constexpr std::array<HotSpot, kHotSpotCount> MakeTable() {
  std::array<HotSpot, kHotSpotCount> table{};
  // The five cells of each of the 12 visible pattern-table rows: RECORD, ERASE, PLAY,
  // COMPARE, REMARK.
  constexpr HotSpot kTableColumns[] = {{0, 2, 6}, {0, 9, 5}, {0, 15, 4}, {0, 20, 7}, {0, 28, 32}};
  int index = 0;
  for (const HotSpot& column : kTableColumns) {
    for (int r = 0; r < kTableRows; ++r) {
      table[index++] = {static_cast<uint8_t>(kFirstTableRow + r), column.first_column,
                        column.width};
    }
  }
  // clang-format off
  constexpr HotSpot kButtons[] = {
      {29, 20, 7},   // 60 COMPARE heading
      {4, 72, 6},    // 61 EXIT
      {8, 72, 6},    // 62 HELP
      {12, 72, 6},   // 63 SIGNAL
      {13, 72, 6},   // 64 SOURCE
      {15, 72, 6},   // 65 LineIn
      {16, 72, 6},   // 66 CD
      {17, 72, 6},   // 67 Mic.
      {24, 72, 6},   // 68 input volume up
      {26, 72, 6},   // 69 input volume down
      {46, 3, 27},   // 70 performance line
      {30, 0, 1},    // 71 scroll up arrow
      {43, 0, 1},    // 72 scroll down arrow
  };
  // clang-format on
  for (const HotSpot& spot : kButtons) table[index++] = spot;
  for (int r = 0; r < kTableRows; ++r) {  // 73..84 the scroll-bar track
    table[index++] = {static_cast<uint8_t>(kFirstTableRow + r), 0, 1};
  }
  table[index++] = {46, 54, 5};  // 85 Yes
  table[index++] = {46, 62, 4};  // 86 No
  table[index++] = {24, 62, 6};  // 87 output volume up
  table[index++] = {26, 62, 6};  // 88 output volume down
  return table;
}

}  // namespace

const std::array<HotSpot, kHotSpotCount> kHotSpotTable = MakeTable();

std::optional<uint8_t> FindHotSpot(uint8_t row, uint8_t column) {
  for (int i = 0; i < kHotSpotCount; ++i) {
    const HotSpot& spot = kHotSpotTable[i];
    if (spot.row == row && spot.first_column <= column && column < spot.first_column + spot.width) {
      return static_cast<uint8_t>(i);
    }
  }
  return std::nullopt;
}

}  // namespace sonotrace
