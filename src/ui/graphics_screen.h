// The 640x480 16-colour screen with the program's font: a grid of 80 by 48 text cells.
#pragma once

#include "program/program.h"

namespace sonotrace {

// Sets video mode 0x12, then loads ScreenFont as the graphics font (10 bytes per glyph,
// 48 character rows).
void EnterGraphicsScreen(Program& program);

}  // namespace sonotrace
