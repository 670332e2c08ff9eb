// The program's number texts: NNN of a PatternNumber and the counters of the screens.
#pragma once

#include <cstdint>
#include <string>

namespace sonotrace {

// Unsigned decimal text of at least `width` characters, filled on the left with "0" or with
// spaces; a value with more digits keeps all of them. Short results fit the string's inline
// buffer, so these allocate nothing for the widths the program uses.
std::string FormatNumberZeroPadded(uint32_t value, uint8_t width);
std::string FormatNumberSpacePadded(uint32_t value, uint8_t width);

}  // namespace sonotrace
