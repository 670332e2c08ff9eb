#include "platform/devices/vga/render.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

#include "platform/devices/vga/frame_timing.h"
#include "platform/devices/vga/palette.h"
#include "platform/devices/vga/text_font.h"

namespace sonotrace::platform {

namespace {

// Byte b spread over eight bytes, its bit 7 in the first (the leftmost pixel) and bit 0 in
// the last, each byte 0 or 1; the bytes in memory order of a little-endian word.
constexpr std::array<uint64_t, 256> MakeSpreadBits() {
  std::array<uint64_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    uint64_t spread = 0;
    for (int pixel = 0; pixel < 8; ++pixel) {
      spread |= static_cast<uint64_t>((b >> (7 - pixel)) & 1) << (8 * pixel);
    }
    table[static_cast<std::size_t>(b)] = spread;
  }
  return table;
}
constexpr std::array<uint64_t, 256> kSpreadBits = MakeSpreadBits();
static_assert(std::endian::native == std::endian::little, "kSpreadBits is in little-endian order");

}  // namespace

namespace {

constexpr int kPointerSize = 16;
constexpr uint8_t kAllPlanes = 0x0F;
// One display line needs 80 bytes; panning by up to 7 pixels reaches into an 81st.
constexpr int kLineBytes = Frame::kWidth / 8 + 1;

}  // namespace

VgaRenderer::Stamp VgaRenderer::StampOf(const Vga& vga, const MousePointer& pointer) {
  Stamp stamp;
  stamp.generation = vga.generation();
  stamp.graphics = vga.attribute().graphics_mode();
  stamp.blanked = vga.DisplayBlanked();
  if (!stamp.graphics) {
    const MachineTime now = vga.Now();
    stamp.character_blink_on = VgaFrameTiming::CharacterBlinkOn(now);
    stamp.cursor_blink_on = VgaFrameTiming::CursorBlinkOn(now);
  }
  stamp.pointer = pointer;
  return stamp;
}

bool VgaRenderer::SamePointer(const MousePointer& p, const MousePointer& q) {
  return p.visible == q.visible && (!p.visible || (p.x == q.x && p.y == q.y && p.hot_x == q.hot_x &&
                                                   p.hot_y == q.hot_y && p.masks == q.masks));
}

bool VgaRenderer::SameStamp(const Stamp& a, const Stamp& b) {
  return a.generation == b.generation && a.graphics == b.graphics && a.blanked == b.blanked &&
         a.character_blink_on == b.character_blink_on && a.cursor_blink_on == b.cursor_blink_on &&
         SamePointer(a.pointer, b.pointer);
}

void VgaRenderer::CopyShownCells(const Vga& vga, std::vector<uint8_t>& cells) {
  const std::span<uint8_t> memory = vga.text_memory();
  if (memory.empty()) {
    std::fill(cells.begin(), cells.end(), 0);
    return;
  }
  // From the start address to the end of the memory, then on from its beginning (a start
  // near the end wraps round, as the adapter's address counter does).
  std::size_t from = (static_cast<std::size_t>(vga.crtc().start_address()) * 2) % memory.size();
  for (std::size_t done = 0; done < cells.size();) {
    const std::size_t run = std::min(cells.size() - done, memory.size() - from);
    std::memcpy(cells.data() + done, memory.data() + from, run);
    done += run;
    from = 0;
  }
}

bool VgaRenderer::Changed(const Vga& vga, const MousePointer& pointer) const {
  const Stamp stamp = StampOf(vga, pointer);
  if (!rendered_) return true;
  if (!SameStamp(stamp, last_)) {
    if (SameGraphicsPicture(vga, stamp)) {
      last_.generation = stamp.generation;  // the next look starts from here
      return false;
    }
    if (SameTextPicture(vga, stamp)) {
      last_ = stamp;
      return false;
    }
    return true;
  }
  if (stamp.graphics || stamp.blanked) return false;
  CopyShownCells(vga, compare_cells_);
  return compare_cells_ != shown_cells_;
}

VgaRenderer::TextInput VgaRenderer::TextInputOf(const Vga& vga, const Stamp& stamp,
                                                const std::vector<uint8_t>& cells) {
  TextInput input;
  const VgaAttributeController& attribute = vga.attribute();
  input.blink_enabled = attribute.blink_enabled();
  input.plane_enable = attribute.colour_plane_enable();
  if (input.blink_enabled && !stamp.character_blink_on) {
    for (std::size_t cell = 1; cell < cells.size(); cell += 2) {
      if ((cells[cell] & 0x80) != 0) {
        input.characters_blank = true;
        break;
      }
    }
  }
  const VgaCrtc& crtc = vga.crtc();
  const int location = crtc.cursor_location() - crtc.start_address();
  if (crtc.cursor_enabled() && stamp.cursor_blink_on && location >= 0 &&
      location < kTextColumns * kTextRows) {
    input.cursor_shown = true;
    input.cursor_location = location;
    input.cursor_first_line = crtc.cursor_first_line();
    input.cursor_last_line = crtc.cursor_last_line();
  }
  return input;
}

bool VgaRenderer::SameTextPicture(const Vga& vga, const Stamp& stamp) const {
  if (stamp.graphics || stamp.blanked || last_.graphics || last_.blanked) return false;
  if (!SamePointer(stamp.pointer, last_.pointer)) return false;
  CopyShownCells(vga, compare_cells_);
  return compare_cells_ == shown_cells_ && TextInputOf(vga, stamp, compare_cells_) == shown_text_;
}

VgaRenderer::GraphicsInput VgaRenderer::GraphicsInputOf(const Vga& vga) {
  GraphicsInput input;
  input.start = vga.crtc().start_address();
  input.pitch = static_cast<uint32_t>(vga.crtc().row_pitch_bytes());
  input.line_compare = vga.crtc().line_compare();
  input.panning = vga.attribute().pixel_panning();
  input.panning_mode = vga.attribute().pixel_panning_mode();
  input.plane_enable = vga.attribute().colour_plane_enable();
  return input;
}

bool VgaRenderer::SameGraphicsPicture(const Vga& vga, const Stamp& stamp) const {
  if (!stamp.graphics || stamp.blanked || !last_.graphics || last_.blanked) return false;
  Stamp at_last_generation = stamp;
  at_last_generation.generation = last_.generation;
  if (!SameStamp(at_last_generation, last_)) return false;
  const std::span<const uint32_t> words = vga.planes().words();
  return GraphicsInputOf(vga) == shown_input_ &&
         std::equal(words.begin(), words.end(), shown_words_.begin(), shown_words_.end());
}

void VgaRenderer::Render(const Vga& vga, const MousePointer& pointer, Frame& frame) {
  const Stamp stamp = StampOf(vga, pointer);
  CopyShownCells(vga, shown_cells_);
  if (stamp.graphics && !stamp.blanked) {
    shown_input_ = GraphicsInputOf(vga);
    const std::span<const uint32_t> words = vga.planes().words();
    shown_words_.assign(words.begin(), words.end());
  } else {
    shown_words_.clear();
  }
  if (stamp.blanked) {
    std::fill(indices_.begin(), indices_.end(), 0);
  } else {
    if (stamp.graphics) {
      RenderGraphics(vga);
    } else {
      shown_text_ = TextInputOf(vga, stamp, shown_cells_);
      RenderText(vga, stamp);
    }
    if (pointer.visible) OverlayPointer(pointer);
  }
  frame.pixels.resize(indices_.size());
  std::transform(indices_.begin(), indices_.end(), frame.pixels.begin(),
                 [](uint8_t index) { return kVgaPalette[index & 0x0F]; });
  last_ = stamp;
  rendered_ = true;
}

void VgaRenderer::RenderGraphics(const Vga& vga) {
  const VgaPlanes& planes = vga.planes();
  const VgaAttributeController& attribute = vga.attribute();
  const int line_compare = vga.crtc().line_compare();
  const uint32_t pitch = static_cast<uint32_t>(vga.crtc().row_pitch_bytes());
  const uint32_t start = vga.crtc().start_address();
  const int panning = attribute.pixel_panning();
  const int split_panning = attribute.pixel_panning_mode() ? 0 : panning;
  const uint8_t plane_enable = attribute.colour_plane_enable();

  const uint64_t enable_mask = 0x0101010101010101ull * (plane_enable & kAllPlanes);
  std::array<uint8_t, kLineBytes * 8> line{};
  for (int y = 0; y < Frame::kHeight; ++y) {
    const bool above_split = y <= line_compare;
    const uint32_t address = above_split ? start + static_cast<uint32_t>(y) * pitch
                                         : static_cast<uint32_t>(y - line_compare - 1) * pitch;
    const int shift = above_split ? panning : split_panning;
    for (int byte = 0; byte < kLineBytes; ++byte) {
      const uint32_t offset = address + static_cast<uint32_t>(byte);
      const uint32_t word = planes.Word(offset);
      // Plane p's bit 7 - i is bit p of pixel i: each plane's byte spread to eight bytes
      // (one lookup), shifted to its bit and combined, eight pixels at once.
      uint64_t pixels = 0;
      for (int plane = 0; plane < VgaPlanes::kPlaneCount; ++plane) {
        pixels |= kSpreadBits[(word >> (8 * plane)) & 0xFF] << plane;
      }
      pixels &= enable_mask;
      std::memcpy(&line[static_cast<std::size_t>(byte * 8)], &pixels, sizeof pixels);
    }
    std::copy_n(line.begin() + shift, Frame::kWidth,
                indices_.begin() + static_cast<std::ptrdiff_t>(y) * Frame::kWidth);
  }
}

void VgaRenderer::RenderText(const Vga& vga, const Stamp& stamp) {
  std::fill(indices_.begin(), indices_.end(), 0);
  const VgaAttributeController& attribute = vga.attribute();
  const bool blink_enabled = attribute.blink_enabled();
  const uint8_t plane_enable = attribute.colour_plane_enable();
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const std::size_t cell = static_cast<std::size_t>(row * kTextColumns + column) * 2;
      const uint8_t character = shown_cells_[cell];
      const uint8_t attr = shown_cells_[cell + 1];
      // With blinking enabled, bit 7 blinks the character and the background has 8 colours.
      const uint8_t background = (attr >> 4) & (blink_enabled ? 0x07 : 0x0F);
      uint8_t foreground = attr & 0x0F;
      if (blink_enabled && (attr & 0x80) && !stamp.character_blink_on) foreground = background;
      for (int scan = 0; scan < kTextFontHeight; ++scan) {
        const uint8_t bits =
            kVgaTextFont[static_cast<std::size_t>(character * kTextFontHeight + scan)];
        uint8_t* out = &indices_[static_cast<std::size_t>(
            (kTextTop + row * kTextFontHeight + scan) * Frame::kWidth + column * 8)];
        for (int pixel = 0; pixel < 8; ++pixel) {
          out[pixel] = ((bits >> (7 - pixel)) & 1 ? foreground : background) & plane_enable;
        }
      }
    }
  }

  const VgaCrtc& crtc = vga.crtc();
  if (!crtc.cursor_enabled() || !stamp.cursor_blink_on) return;
  const int location = crtc.cursor_location() - crtc.start_address();
  if (location < 0 || location >= kTextColumns * kTextRows) return;
  const int row = location / kTextColumns;
  const int column = location % kTextColumns;
  const uint8_t colour =
      shown_cells_[static_cast<std::size_t>(location) * 2 + 1] & 0x0F & plane_enable;
  const int last = std::min(crtc.cursor_last_line(), kTextFontHeight - 1);
  for (int scan = crtc.cursor_first_line(); scan <= last; ++scan) {
    uint8_t* out = &indices_[static_cast<std::size_t>(
        (kTextTop + row * kTextFontHeight + scan) * Frame::kWidth + column * 8)];
    std::fill_n(out, 8, colour);
  }
}

void VgaRenderer::OverlayPointer(const MousePointer& pointer) {
  const int left = pointer.x - pointer.hot_x;
  const int top = pointer.y - pointer.hot_y;
  for (int row = 0; row < kPointerSize; ++row) {
    const int y = top + row;
    if (y < 0 || y >= Frame::kHeight) continue;
    const uint16_t screen_mask = pointer.masks[static_cast<std::size_t>(row)];
    const uint16_t cursor_mask = pointer.masks[static_cast<std::size_t>(kPointerSize + row)];
    for (int column = 0; column < kPointerSize; ++column) {
      const int x = left + column;
      if (x < 0 || x >= Frame::kWidth) continue;
      const int bit = 15 - column;
      uint8_t& pixel = indices_[static_cast<std::size_t>(y * Frame::kWidth + x)];
      if ((screen_mask >> bit & 1) == 0) pixel = 0;
      if (cursor_mask >> bit & 1) pixel ^= kAllPlanes;
    }
  }
}

}  // namespace sonotrace::platform
