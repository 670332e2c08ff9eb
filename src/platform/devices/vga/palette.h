// The 16 standard colours as the display shows them (0x00RRGGBB), by colour index. The
// screenshot file carries the same table, so a saved picture matches the window.
#pragma once

#include <array>
#include <cstdint>

namespace sonotrace::platform {

// clang-format off
inline constexpr std::array<uint32_t, 16> kVgaPalette = {
    0x000000, 0x0000C0, 0x00C000, 0x00C0C0, 0xC00000, 0xC000C0, 0xC0C000, 0xC0C0C0,
    0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};
// clang-format on

}  // namespace sonotrace::platform
