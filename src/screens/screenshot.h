// The screenshot file "sonotrac.bmp": the displayed 640x480 picture as an uncompressed
// 16-colour bitmap with a fixed palette, its pixels read back one by one through the video
// BIOS, so the file holds exactly the colour indices on the screen.
#pragma once

#include <array>
#include <cstdint>

#include "program/program.h"

namespace sonotrace {

enum class ScreenshotLayout : uint8_t {
  kMainScreen,        // video rows 0..479 as they are, unpanned
  kComparisonScreen,  // the scrolled diagram area above the split, the status panel below
};

inline constexpr uint32_t kScreenshotTemplateBytes = 118;
inline constexpr uint32_t kScreenshotRowBytes = 320;  // 640 pixels, two per byte
inline constexpr uint32_t kScreenshotFileBytes =
    kScreenshotTemplateBytes + 480 * kScreenshotRowBytes;  // 153,718

// The file header, the information header and the palette (blue, green, red, 0 per entry).
extern const std::array<uint8_t, kScreenshotTemplateBytes> kScreenshotTemplate;

// Writes the file, overwriting an earlier one. On the main screen the message "Screenshot
// is SAVING.." stands in the picture while it is read, and is erased afterwards. Any failed
// file operation ends the program through FileErrorExit; a half-written file stays.
void SaveScreenshot(Program& program, ScreenshotLayout layout);

// 640 pixels of video memory from column x0 of video row y0 on, continuing at column 0 of
// the next row, packed into one file row and written. Rows beyond 479 can be read too.
void WriteScreenshotRow(Program& program, uint16_t handle, uint16_t x0, uint16_t y0);

}  // namespace sonotrace
