// The 80x25 text screen as lines of UTF-8, for the end of a headless run.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sonotrace::host {

// `cells` are the text memory's character and attribute bytes from B8000 (at least
// 80 x 25 x 2). Trailing blanks of each line and trailing empty lines are dropped.
std::string DumpTextScreen(std::span<const uint8_t> cells);

}  // namespace sonotrace::host
