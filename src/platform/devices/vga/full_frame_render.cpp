/*
 * Turns the adapter's registers and memory into a whole picture in two steps: one colour index per
 * pixel first, then a palette colour for each. RenderFullFrame picks the graphics or the text path
 * by the attribute controller's mode bit, lays the mouse pointer over the indices line by line and
 * only then looks up the colours. The pointer must come before the lookup because its masks work
 * on four-bit indices. No state is kept between calls, so the result depends only on the adapter,
 * its clock and the pointer passed in.
 */
#include "platform/devices/vga/full_frame_render.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/devices/vga/frame_timing.h"
#include "platform/devices/vga/palette.h"
#include "platform/devices/vga/text_font.h"

namespace sonotrace::platform {

namespace {

constexpr int kPointerSize = 16;
constexpr uint8_t kAllPlanes = 0x0F;

}  // namespace

void CopyTextCells(const Vga& vga, std::span<uint8_t> cells) {
  const std::span<uint8_t> memory = vga.text_memory();
  // Without this exit the modulo below would divide by zero.
  if (memory.empty()) {
    std::fill(cells.begin(), cells.end(), 0);
    return;
  }
  // From the start address to the end of the memory, then on from its beginning (a start
  // near the end wraps round, as the adapter's address counter does).
  std::size_t from = (static_cast<std::size_t>(vga.crtc().start_address()) * 2) % memory.size();
  // With 0x8000 bytes of memory and start address 0x3F00, `from` is 0x7E00: the first run takes
  // 512 bytes and the remaining 3488 of a 4000-byte screen come from byte 0.
  for (std::size_t done = 0; done < cells.size();) {
    const std::size_t run = std::min(cells.size() - done, memory.size() - from);
    std::memcpy(cells.data() + done, memory.data() + from, run);
    done += run;
    from = 0;
  }
}

// Pixel by pixel, as the adapter's output stage reads the planes: the line's address from
// the start address or (below the line compare) from 0, the panning's first pixel, and each
// pixel's colour from its bit in the four planes' bytes.
void RenderGraphicsIndices(const Vga& vga, std::span<uint8_t> indices) {
  const VgaPlanes& planes = vga.planes();
  const VgaAttributeController& attribute = vga.attribute();
  const int line_compare = vga.crtc().line_compare();
  const uint32_t pitch = static_cast<uint32_t>(vga.crtc().row_pitch_bytes());
  const uint32_t start = vga.crtc().start_address();
  const int panning = attribute.pixel_panning();
  const int split_panning = attribute.pixel_panning_mode() ? 0 : panning;
  const uint8_t plane_enable = attribute.colour_plane_enable();
  for (int y = 0; y < Frame::kHeight; ++y) {
    const bool above_split = y <= line_compare;
    const uint32_t address = above_split ? start + static_cast<uint32_t>(y) * pitch
                                         : static_cast<uint32_t>(y - line_compare - 1) * pitch;
    const int shift = above_split ? panning : split_panning;
    for (int x = 0; x < Frame::kWidth; ++x) {
      // Panning moves the picture left: with a shift of 3, x = 5 gives bit 8, the first pixel of
      // the next byte.
      const int bit = x + shift;
      const uint32_t offset = address + static_cast<uint32_t>(bit / 8);
      indices[static_cast<std::size_t>(y * Frame::kWidth + x)] =
          planes.PixelColour(offset, bit % 8) & plane_enable;
    }
  }
}

void RenderTextIndices(const Vga& vga, std::span<const uint8_t> cells, bool character_blink_on,
                       bool cursor_blink_on, std::span<uint8_t> indices) {
  using Text = VgaTextGeometry;
  // The cell loop never touches the bands above and below the text, so they must be cleared here.
  std::fill(indices.begin(), indices.end(), 0);
  const VgaAttributeController& attribute = vga.attribute();
  const bool blink_enabled = attribute.blink_enabled();
  const uint8_t plane_enable = attribute.colour_plane_enable();
  for (int row = 0; row < Text::kRows; ++row) {
    for (int column = 0; column < Text::kColumns; ++column) {
      const std::size_t cell = static_cast<std::size_t>(row * Text::kColumns + column) * 2;
      const uint8_t character = cells[cell];
      const uint8_t attr = cells[cell + 1];
      // With blinking enabled, bit 7 blinks the character and the background has 8 colours.
      const uint8_t background = (attr >> 4) & (blink_enabled ? 0x07 : 0x0F);
      uint8_t foreground = attr & 0x0F;
      // The off phase hides the glyph by painting it in its background: attribute 0x9F gives
      // background 1 and foreground 15, and both become 1.
      if (blink_enabled && (attr & 0x80) && !character_blink_on) foreground = background;
      for (int scan = 0; scan < kTextFontHeight; ++scan) {
        const uint8_t bits =
            kVgaTextFont[static_cast<std::size_t>(character * kTextFontHeight + scan)];
        uint8_t* out = &indices[static_cast<std::size_t>(
            (Text::kTop + row * kTextFontHeight + scan) * Frame::kWidth + column * 8)];
        for (int pixel = 0; pixel < 8; ++pixel) {
          out[pixel] = ((bits >> (7 - pixel)) & 1 ? foreground : background) & plane_enable;
        }
      }
    }
  }

  const VgaCrtc& crtc = vga.crtc();
  if (!crtc.cursor_enabled() || !cursor_blink_on) return;
  // Both addresses count cells, not bytes. The subtraction is done in int, so a cursor before the
  // start address goes negative and is rejected below.
  const int location = crtc.cursor_location() - crtc.start_address();
  if (location < 0 || location >= Text::kColumns * Text::kRows) return;
  const int row = location / Text::kColumns;
  const int column = location % Text::kColumns;
  const uint8_t colour = cells[static_cast<std::size_t>(location) * 2 + 1] & 0x0F & plane_enable;
  // The registers allow lines up to 31, but a cell has 16. A first line beyond `last` draws
  // nothing.
  const int last = std::min(crtc.cursor_last_line(), kTextFontHeight - 1);
  for (int scan = crtc.cursor_first_line(); scan <= last; ++scan) {
    uint8_t* out = &indices[static_cast<std::size_t>(
        (Text::kTop + row * kTextFontHeight + scan) * Frame::kWidth + column * 8)];
    std::fill_n(out, 8, colour);
  }
}

LineRange PointerLines(const MousePointer& pointer) {
  if (!pointer.visible) return {};
  const int top = pointer.y - pointer.hot_y;
  // A pointer wholly off the screen gives an empty range: top = -20 yields 0..-5, top = 490 yields
  // 490..479.
  return {std::max(top, 0), std::min(top + kPointerSize - 1, Frame::kHeight - 1)};
}

void OverlayPointerLine(const MousePointer& pointer, int y, std::span<uint8_t> line) {
  const int row = y - (pointer.y - pointer.hot_y);
  if (!pointer.visible || row < 0 || row >= kPointerSize) return;
  const int left = pointer.x - pointer.hot_x;
  // Words 0..15 are the screen mask and 16..31 the cursor mask, with bit 15 as the leftmost pixel.
  const uint16_t screen_mask = pointer.masks[static_cast<std::size_t>(row)];
  const uint16_t cursor_mask = pointer.masks[static_cast<std::size_t>(kPointerSize + row)];
  for (int column = 0; column < kPointerSize; ++column) {
    const int x = left + column;
    if (x < 0 || x >= Frame::kWidth) continue;
    const int bit = 15 - column;
    uint8_t& pixel = line[static_cast<std::size_t>(x)];
    // The AND must precede the XOR: screen 0 with cursor 1 gives 15, 0 with 0 gives 0, 1 with 0
    // keeps the pixel, and 1 with 1 inverts it (1 becomes 14).
    if ((screen_mask >> bit & 1) == 0) pixel = 0;
    if (cursor_mask >> bit & 1) pixel ^= kAllPlanes;
  }
}

void RenderFullFrame(const Vga& vga, const MousePointer& pointer, Frame& frame) {
  // Starts as all zeros, so a blanked display comes out in colour 0 throughout, without the
  // pointer.
  std::vector<uint8_t> indices(kFramePixels);
  if (!vga.DisplayBlanked()) {
    if (vga.attribute().graphics_mode()) {
      RenderGraphicsIndices(vga, indices);
    } else {
      std::vector<uint8_t> cells(VgaTextGeometry::kCellBytes);
      CopyTextCells(vga, cells);
      // Read once so that both blink phases belong to the same moment.
      const MachineTime now = vga.Now();
      RenderTextIndices(vga, cells, VgaFrameTiming::CharacterBlinkOn(now),
                        VgaFrameTiming::CursorBlinkOn(now), indices);
    }
    for (int y = 0; y < Frame::kHeight; ++y) {
      OverlayPointerLine(
          pointer, y,
          std::span(indices).subspan(static_cast<std::size_t>(y) * Frame::kWidth, Frame::kWidth));
    }
  }
  frame.pixels.resize(kFramePixels);
  std::transform(indices.begin(), indices.end(), frame.pixels.begin(),
                 [](uint8_t index) { return kVgaPalette[index & 0x0F]; });
  // No render of the line-by-line renderer made these pixels.
  frame.render_serial = 0;
  frame.row_serials.fill(0);
}

}  // namespace sonotrace::platform
