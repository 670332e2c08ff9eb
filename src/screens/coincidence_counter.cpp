#include "screens/coincidence_counter.h"

#include "program/number_text.h"
#include "program/program.h"
#include "ui/text.h"

namespace sonotrace {

CounterText FormatCoincidenceCount(uint16_t count) {
  constexpr uint16_t kLargestShownInFull = 9'999;
  CounterText text("    ");
  if (count == kMaxCoincidenceCount) {
    text.Put(0, "65k+");
  } else if (count > kLargestShownInFull) {
    text.Put(0, FormatNumberSpacePadded(count / 1000, 3));
    text.Put(3, "k");
  } else {
    text.Put(0, FormatNumberSpacePadded(count, 4));
  }
  return text;
}

TextCell CounterCell(uint8_t slot) {
  constexpr int kSlotsPerColumn = 6;
  TextCell cell;
  cell.row = static_cast<uint8_t>(1 + slot % kSlotsPerColumn);
  cell.column = slot < kSlotsPerColumn ? 36 : 74;
  return cell;
}

void ShowCoincidenceCount(Program& program, uint8_t slot, uint8_t colour) {
  const TextCell cell = CounterCell(slot);
  WriteText(program, cell.row, cell.column, colour,
            FormatCoincidenceCount(program.comparison.coincidence_counts[slot]));
}

}  // namespace sonotrace
