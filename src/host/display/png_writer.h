// Frames as PNG files, for screenshots that tests and developers look at and compare.
// libpng compresses them; a frame of at most 256 colours (every VGA screen of the program)
// is written with a palette, 4 bits a pixel when it holds 16 colours or fewer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"

namespace sonotrace::host {

// Empty when libpng fails (it does so only when memory runs out).
std::vector<uint8_t> EncodePng(const platform::Frame& frame);
// False when the frame cannot be encoded or the file cannot be written completely.
bool WritePng(const platform::Frame& frame, const std::string& path);

}  // namespace sonotrace::host
