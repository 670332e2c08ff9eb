// The performance percentage in its 4-character fields (the comparison's status panel, the
// main screen's counter box, the performance screen).
#pragma once

#include <array>
#include <cstdint>

namespace sonotrace {

// Right-aligned with blanks up to 9999 %; from 10,000 % on, whole thousands with a "k"
// (" 12k" for 12,000..12,999 %, " 65k" at most), rounded down so it never claims more.
std::array<char, 4> FormatPerformance(uint16_t percent);

}  // namespace sonotrace
