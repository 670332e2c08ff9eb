// The list of valid options, shown on the text screen below the title when the command
// line is bad.
#pragma once

#include <array>
#include <string_view>

#include "program/program.h"

namespace sonotrace {

// clang-format off
inline constexpr std::array<std::string_view, 16> kUsageLines = {
    "Valid command line options are:",
    "",
    "  /sL     - signal source: Line-In",
    "  /sC     - signal source: CD",
    "  /sM     - signal source: Microphone",
    "",
    "  /vXX    - input  signal volume  XX=[0..31]",
    "  /oXX    - output signal volume  XX=[0..31]",
    "  /tXX    - comparison threshold  XX=[0..54]",
    "  /pX,X,. - numbers of patterns    X=[1.255]",
    "  /i      - comparison immediately",
    "  /c      - recording check files",
    "  /a      - auto-exit when coincidence",
    "  /g      - without scrolling the diagrams",
    "",
    "Default options are:  /sL  /v22  /o22  /t32  /p1,2,3,4,5,6,7,8,9,10,11,12",
};
// clang-format on

inline constexpr uint8_t kUsageRow = 5;
inline constexpr uint8_t kUsageColumn = 0;
inline constexpr uint8_t kUsageColour = 7;

// The lines through the BIOS teletype from row 5, column 0, each ended by CR LF.
void WriteUsageText(Program& program);

}  // namespace sonotrace
