// The VGA's text-mode character set: 256 glyphs of 8x16 pixels in code page 866, 16 bytes
// per glyph, one byte per pixel row from the top, bit 7 the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

namespace sonotrace::platform {

inline constexpr int kTextFontHeight = 16;
inline constexpr int kTextFontBytes = 256 * kTextFontHeight;

extern const std::array<uint8_t, kTextFontBytes> kVgaTextFont;

}  // namespace sonotrace::platform
