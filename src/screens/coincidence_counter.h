// The coincidence counters of the status panel: CoincidenceCount k in a 4-character cell.
//
// A count stops at 65,535 instead of wrapping to 0, so the panel never shows fewer
// coincidences than happened. Counts that do not fit four digits are shown in thousands,
// rounded down: 10,000..65,534 as " 10k".." 65k"; the ceiling 65,535 shows "65k+", since
// the counter no longer follows.
#pragma once

#include <cstdint>

#include "program/fixed_text.h"

namespace sonotrace {

struct Program;

inline constexpr uint16_t kMaxCoincidenceCount = 65'535;

using CounterText = FixedText<4>;
CounterText FormatCoincidenceCount(uint16_t count);

struct TextCell {
  uint8_t row = 0;
  uint8_t column = 0;
};
// CounterCells: Slot k at panel row 1 + (k mod 6), column 36 for Slots 0..5, 74 for 6..11.
TextCell CounterCell(uint8_t slot);

// Writes CoincidenceCount of `slot` at its cell in `colour`.
void ShowCoincidenceCount(Program& program, uint8_t slot, uint8_t colour);

}  // namespace sonotrace
