// The focus highlight of the main screen and the three-second progress bar.
#pragma once

#include "program/program.h"

namespace sonotrace {

// Inverts the cells of hot spot SelectedSpot by writing full blocks with exclusive or; a
// second call restores them.
void ToggleHighlight(Program& program);

// The bar of recording and playback at row 45, columns 45..74: 30 light shades, then one
// full block every 0.1 s while keys typed meanwhile are discarded, then blanks.
void ShowProgressBar(Program& program);

}  // namespace sonotrace
