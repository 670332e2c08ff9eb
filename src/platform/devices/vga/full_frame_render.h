// The plain renderer: every pixel of the 640x480 picture worked out from the adapter's state
// each time, with nothing kept from the picture before. VgaRenderer (render.h) redraws only
// the display lines that changed and must give exactly this; the tests hold the two together.
// Its text-mode pieces serve VgaRenderer as they are.
#pragma once

#include <cstdint>
#include <span>

#include "platform/devices/vga/vga.h"
#include "platform/display.h"
#include "platform/mouse/mouse_pointer.h"

namespace sonotrace::platform {

// Text mode: 80x25 cells of 8x16 pixels, centred between black bands of 40 lines.
struct VgaTextGeometry {
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kLines = kRows * 16;
  static constexpr int kTop = (Frame::kHeight - kLines) / 2;
  static constexpr std::size_t kCellBytes = std::size_t{kColumns} * kRows * 2;
};
inline constexpr std::size_t kFramePixels = std::size_t{Frame::kWidth} * Frame::kHeight;

// The whole picture, the pointer drawn over it, as colours.
void RenderFullFrame(const Vga& vga, const MousePointer& pointer, Frame& frame);

// The text cells on the screen, as bytes (character, attribute) from the start address.
void CopyTextCells(const Vga& vga, std::span<uint8_t> cells);
// Colour indices of the graphics picture, all 480 lines.
void RenderGraphicsIndices(const Vga& vga, std::span<uint8_t> indices);
// Colour indices of the text picture of `cells` at the given blink phases.
void RenderTextIndices(const Vga& vga, std::span<const uint8_t> cells, bool character_blink_on,
                       bool cursor_blink_on, std::span<uint8_t> indices);
// The pointer over display line `y` (640 colour indices), where it reaches that line.
void OverlayPointerLine(const MousePointer& pointer, int y, std::span<uint8_t> line);
// Display lines `first` .. `last` of the pointer on the screen; first > last when it shows
// on none.
struct LineRange {
  int first = 0;
  int last = -1;
  bool Contains(int y) const { return y >= first && y <= last; }
};
LineRange PointerLines(const MousePointer& pointer);

}  // namespace sonotrace::platform
