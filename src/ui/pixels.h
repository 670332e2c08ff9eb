// Single pixels of the graphics screen through the graphics controller, and the wait for
// the vertical retrace.
#pragma once

#include <cstdint>

#include "program/program.h"

namespace sonotrace {

// Sets pixel (x 0..639, y 0..479) to the colour, leaving the other pixels of its byte.
void PutPixel(Program& program, uint16_t x, uint16_t y, uint8_t colour);
// Non-zero exactly when bit 0 of the pixel's colour is set (plane 0).
uint8_t TestPixel(Program& program, uint16_t x, uint16_t y);
// Returns at the start of a vertical retrace: waits while one is running, then for the next.
void WaitRetrace(Program& program);

}  // namespace sonotrace
