// Frames as PNG files (8-bit RGB, deflate in stored blocks), for screenshots that tests and
// developers look at and compare. No image library is needed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"

namespace sonotrace::host {

std::vector<uint8_t> EncodePng(const platform::Frame& frame);
// False when the file cannot be written completely.
bool WritePng(const platform::Frame& frame, const std::string& path);

}  // namespace sonotrace::host
