// The main menu: builds the main screen, then handles one key or click per block of the
// input monitor until a command leaves the screen.
#pragma once

#include <array>
#include <cstdint>

#include "program/program.h"
#include "screens/phase.h"

namespace sonotrace {

// The ListTop for a click on scroll-track position k (0..11); v div 21 = k, so the thumb
// lands on the clicked row.
inline constexpr std::array<uint8_t, 12> kScrollTrackTops = {1,   22,  43,  65,  86,  107,
                                                             128, 150, 171, 192, 213, 235};

// Builds the main screen from the step the entry phase names (kMainScreen: the video mode;
// kMainScreenRedraw: the pointer; kMainScreenDrawing: the drawing; kMainScreenMonitor: the
// monitor restart), then runs MainMenuLoop and returns the phase a command continues with.
Phase BuildMainScreen(Program& program, Phase entry);

// One event per monitor block until a command leaves the main screen; returns the next
// phase. EXIT and a host quit request end the program here (UserExit).
Phase MainMenuLoop(Program& program);

// The focus movement and paging keys (Up, Down, Left, Right, PgUp, PgDn, Home, End: BIOS key
// words, told by their scan code), with the list scrolled and the table redrawn where the key asks
// for it.
void MoveFocus(Program& program, uint16_t key);

}  // namespace sonotrace
