/*
 * Turns the adapter's state into the 640x480 frame, doing again only the work that changes call
 * for. Changed and Render each take a stamp of the state and compare it with the one kept in
 * `last_`. In graphics mode both then run UpdateGraphicsLines, which takes plane bytes to
 * `spread_`, a shifted copy to `picture_`, and flags the differing lines as pending. The flags
 * outlive the call, so lines found by Changed wait there until Render writes them into the frame
 * and clears them. Text and blanked screens go through `text_picture_` instead and are drawn
 * whole.
 */
#include "platform/devices/vga/render.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <span>

#include "platform/devices/vga/frame_timing.h"
#include "platform/devices/vga/palette.h"

namespace sonotrace::platform {

namespace {

// Byte b spread over eight bytes, its bit 7 in the first (the leftmost pixel) and bit 0 in
// the last, each byte 0 or 1; the bytes in memory order of a little-endian word.
constexpr std::array<uint64_t, 256> MakeSpreadBits() {
  std::array<uint64_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    uint64_t spread = 0;
    for (int pixel = 0; pixel < 8; ++pixel) {
      // For b = 0x80 only the lowest byte becomes 1, for b = 0x01 only the highest.
      spread |= static_cast<uint64_t>((b >> (7 - pixel)) & 1) << (8 * pixel);
    }
    table[static_cast<std::size_t>(b)] = spread;
  }
  return table;
}
constexpr std::array<uint64_t, 256> kSpreadBits = MakeSpreadBits();
// The spread words and colour pairs are stored with memcpy, which puts the low byte first; with
// the other byte order the pixels would come out reversed.
static_assert(std::endian::native == std::endian::little, "kSpreadBits is in little-endian order");

constexpr uint8_t kAllPlanes = 0x0F;
// One display line needs 80 bytes; panning by up to 7 pixels reaches into an 81st.
constexpr uint32_t kLineBytes = Frame::kWidth / 8 + 1;
static_assert(VgaRenderer::kSpreadPixels == kLineBytes * 8);

// The colours of two neighbouring pixels, the left one's index in the low four bits, as they
// lie in memory (the left one first).
constexpr std::array<uint64_t, 256> kPalettePairs = [] {
  std::array<uint64_t, 256> table{};
  for (std::size_t pair = 0; pair < table.size(); ++pair) {
    // Pair 0x21 holds colour 1 in the low half (left pixel) and colour 2 in the high half (right
    // pixel).
    table[pair] = kVgaPalette[pair & 0x0F] | uint64_t{kVgaPalette[pair >> 4]} << 32;
  }
  return table;
}();

// The colour indices of bytes `from` .. `to` - 1 of the line from `address` into `line`:
// each plane's byte spread to eight bytes (one lookup), shifted to its bit and combined,
// eight pixels at once.
void SpreadBytes(const VgaPlanes& planes, uint32_t address, uint32_t from, uint32_t to,
                 uint64_t enable_mask, uint8_t* line) {
  for (uint32_t byte = from; byte < to; ++byte) {
    const uint32_t word = planes.Word(address + byte);
    uint64_t pixels = 0;
    for (int plane = 0; plane < VgaPlanes::kPlaneCount; ++plane) {
      // Each byte is 0 or 1, so a shift by at most 3 stays inside it, and the four planes join to
      // an index 0..15 without carrying into the neighbouring pixel.
      pixels |= kSpreadBits[(word >> (8 * plane)) & 0xFF] << plane;
    }
    pixels &= enable_mask;
    std::memcpy(line + static_cast<std::size_t>(byte) * 8, &pixels, sizeof pixels);
  }
}

std::span<uint8_t> LineOf(std::vector<uint8_t>& pixels, int y) {
  return std::span(pixels).subspan(static_cast<std::size_t>(y) * Frame::kWidth, Frame::kWidth);
}

}  // namespace

VgaRenderer::Stamp VgaRenderer::StampOf(const Vga& vga, const MousePointer& pointer) {
  Stamp stamp;
  stamp.generation = vga.generation();
  stamp.graphics = vga.attribute().graphics_mode();
  stamp.blanked = vga.DisplayBlanked();
  // In graphics mode both blink flags keep their default, so that the passing of time alone never
  // makes two graphics stamps differ.
  if (!stamp.graphics) {
    const MachineTime now = vga.Now();
    stamp.character_blink_on = VgaFrameTiming::CharacterBlinkOn(now);
    stamp.cursor_blink_on = VgaFrameTiming::CursorBlinkOn(now);
  }
  stamp.pointer = pointer;
  return stamp;
}

// Two hidden pointers are equal wherever they are, so moving an invisible pointer asks for no
// redraw.
bool VgaRenderer::SamePointer(const MousePointer& p, const MousePointer& q) {
  return p.visible == q.visible && (!p.visible || (p.x == q.x && p.y == q.y && p.hot_x == q.hot_x &&
                                                   p.hot_y == q.hot_y && p.masks == q.masks));
}

bool VgaRenderer::SameStamp(const Stamp& a, const Stamp& b) {
  return a.generation == b.generation && a.graphics == b.graphics && a.blanked == b.blanked &&
         a.character_blink_on == b.character_blink_on && a.cursor_blink_on == b.cursor_blink_on &&
         SamePointer(a.pointer, b.pointer);
}

bool VgaRenderer::Changed(const Vga& vga, const MousePointer& pointer) const {
  const Stamp stamp = StampOf(vga, pointer);
  if (!rendered_) return true;
  if (!SameStamp(stamp, last_)) {
    const bool graphics_shown = stamp.graphics && !stamp.blanked;
    // Lines are only comparable when the last picture was an unblanked graphics one too; coming
    // from text or a blanked screen falls through to a full answer of true.
    if (graphics_shown && last_.graphics && !last_.blanked) {
      // Only the adapter was written (or the pointer changed): the lines say whether that
      // changed a pixel.
      if (UpdateGraphicsLines(vga) || !SamePointer(stamp.pointer, last_.pointer)) return true;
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
  // Cells are compared even under an equal stamp, so the answer does not rest on the generation
  // counting writes to them.
  CopyTextCells(vga, compare_cells_);
  return compare_cells_ != shown_cells_;
}

VgaRenderer::TextInput VgaRenderer::TextInputOf(const Vga& vga, const Stamp& stamp,
                                                const std::vector<uint8_t>& cells) {
  TextInput input;
  const VgaAttributeController& attribute = vga.attribute();
  input.blink_enabled = attribute.blink_enabled();
  input.plane_enable = attribute.colour_plane_enable();
  if (input.blink_enabled && !stamp.character_blink_on) {
    // Attributes are the odd bytes, with bit 7 asking for blinking. When no cell has it set, both
    // phases give the same input and the phase change causes no redraw.
    for (std::size_t cell = 1; cell < cells.size(); cell += 2) {
      if ((cells[cell] & 0x80) != 0) {
        input.characters_blank = true;
        break;
      }
    }
  }
  const VgaCrtc& crtc = vga.crtc();
  // The cursor's cell on the screen: with start address 80 and cursor location 85 it is cell 5.
  // Outside the screen the cursor fields stay at their defaults, so changes to an unseen cursor
  // compare equal.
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
  // `shown_text_` is only set by an unblanked text render, so it may be compared only if the last
  // picture was one.
  if (stamp.graphics || stamp.blanked || last_.graphics || last_.blanked) return false;
  if (!SamePointer(stamp.pointer, last_.pointer)) return false;
  CopyTextCells(vga, compare_cells_);
  return compare_cells_ == shown_cells_ && TextInputOf(vga, stamp, compare_cells_) == shown_text_;
}

bool VgaRenderer::UpdateGraphicsLines(const Vga& vga) const {
  const VgaPlanes& planes = vga.planes();
  const VgaAttributeController& attribute = vga.attribute();
  const uint8_t plane_enable = attribute.colour_plane_enable();
  // The enable mask is applied while spreading, so the kept bytes of every line are stale once it
  // changes.
  if (plane_enable != plane_enable_seen_) {
    lines_valid_ = false;
    plane_enable_seen_ = plane_enable;
  }
  const int line_compare = vga.crtc().line_compare();
  const uint32_t pitch = static_cast<uint32_t>(vga.crtc().row_pitch_bytes());
  const uint32_t start = vga.crtc().start_address();
  const int panning = attribute.pixel_panning();
  const int split_panning = attribute.pixel_panning_mode() ? 0 : panning;
  const uint64_t enable_mask = 0x0101010101010101ull * (plane_enable & kAllPlanes);
  for (int y = 0; y < Frame::kHeight; ++y) {
    const bool above_split = y <= line_compare;
    const uint32_t address = above_split ? start + static_cast<uint32_t>(y) * pitch
                                         : static_cast<uint32_t>(y - line_compare - 1) * pitch;
    const LineSource source{address & VgaPlanes::kOffsetMask,
                            above_split ? panning : split_panning};
    LineSource& seen = line_sources_[static_cast<std::size_t>(y)];
    uint8_t* const spread = spread_.data() + static_cast<std::size_t>(y) * kSpreadPixels;
    if (!lines_valid_ || source.address != seen.address) {
      SpreadBytes(planes, source.address, 0, kLineBytes, enable_mask, spread);
    } else {
      // The same bytes: spread again only the groups of 8 written since (all 81 bytes are
      // kept, shown or not, so that a later panning finds them right).
      bool written = false;
      const uint32_t line_end = source.address + kLineBytes;  // may pass 64 KiB: wraps
      // Walks the groups of 8 that overlap the line. For address 84 the line ends before 165, so
      // groups 10 to 20 are looked at: the first gives bytes 0..3 of the line, the last bytes
      // 76..80.
      for (uint32_t mark = source.address / VgaPlanes::kMarkBytes;
           mark * VgaPlanes::kMarkBytes < line_end; ++mark) {
        if (planes.MarkOf(mark) <= planes_seen_) continue;
        const uint32_t group = mark * VgaPlanes::kMarkBytes;
        const uint32_t from = std::max(group, source.address) - source.address;
        const uint32_t to = std::min(group + VgaPlanes::kMarkBytes, line_end) - source.address;
        SpreadBytes(planes, source.address, from, to, enable_mask, spread);
        written = true;
      }
      if (!written && source.shift == seen.shift) continue;
    }
    seen = source;
    const std::span<uint8_t> shown = LineOf(picture_, y);
    // Panning only moves the starting point. The shift must not pass 8, as 640 pixels are read
    // from a row of 648.
    const uint8_t* const drawn = spread + source.shift;
    if (std::equal(shown.begin(), shown.end(), drawn)) continue;
    std::copy_n(drawn, Frame::kWidth, shown.begin());
    // Set here but never cleared, because Changed may run this several times before a render takes
    // the line.
    line_pending_[static_cast<std::size_t>(y)] = true;
    any_pending_ = true;
  }
  lines_valid_ = true;
  // Moved on only after the loop, since several lines may show the same bytes and each must see
  // them as newly written.
  planes_seen_ = planes.changes();
  return any_pending_;
}

void VgaRenderer::WriteFrameLine(int y, const MousePointer& pointer, Frame& frame) const {
  frame.row_serials[static_cast<std::size_t>(y)] = render_serial_;
  const std::span<uint8_t> shown = LineOf(picture_, y);
  const uint8_t* indices = shown.data();
  std::array<uint8_t, Frame::kWidth> with_pointer{};
  if (PointerLines(pointer).Contains(y)) {
    // The pointer is drawn into a copy, so `picture_` stays free of it and can restore the lines
    // when it moves away.
    std::copy(shown.begin(), shown.end(), with_pointer.begin());
    OverlayPointerLine(pointer, y, with_pointer);
    indices = with_pointer.data();
  }
  uint32_t* out = frame.pixels.data() + static_cast<std::ptrdiff_t>(y) * Frame::kWidth;
  // Two pixels a lookup.
  for (int x = 0; x < Frame::kWidth; x += 2) {
    // Indices 1 and 15 look up entry 0xF1; masking to four bits keeps the entry within the table.
    const uint64_t two = kPalettePairs[(indices[x] & 0x0F) | (indices[x + 1] & 0x0F) << 4];
    std::memcpy(out + x, &two, sizeof two);
  }
}

void VgaRenderer::Render(const Vga& vga, const MousePointer& pointer, Frame& frame) {
  const Stamp stamp = StampOf(vga, pointer);
  CopyTextCells(vga, shown_cells_);
  // Must be decided before the serial is renewed below. Serial 0 means nothing was rendered yet
  // and so matches no frame.
  const bool same_frame = render_serial_ != 0 && frame.render_serial == render_serial_ &&
                          frame.pixels.size() == kFramePixels;
  frame.pixels.resize(kFramePixels);
  // Unique among all renderers, so that a frame another renderer filled is never taken for
  // this one's, and a row's serial names its pixels.
  static std::atomic<uint64_t> renders{0};
  render_serial_ = ++renders;
  frame.render_serial = render_serial_;
  if (stamp.graphics && !stamp.blanked) {
    UpdateGraphicsLines(vga);
    // Pending flags only tell how `picture_` differs from a frame that already shows it; after a
    // text or blanked picture every line has to be written.
    const bool all = !same_frame || !frame_holds_graphics_;
    // The pointer's old lines get the picture back, its new ones get the pointer.
    const bool pointer_moved = !SamePointer(pointer, drawn_pointer_);
    const LineRange old_lines = pointer_moved ? PointerLines(drawn_pointer_) : LineRange{};
    const LineRange new_lines = pointer_moved ? PointerLines(pointer) : LineRange{};
    for (int y = 0; y < Frame::kHeight; ++y) {
      if (all || line_pending_[static_cast<std::size_t>(y)] || old_lines.Contains(y) ||
          new_lines.Contains(y)) {
        WriteFrameLine(y, pointer, frame);
      }
    }
    line_pending_.fill(false);
    any_pending_ = false;
    frame_holds_graphics_ = true;
  } else {
    if (stamp.blanked) {
      std::fill(text_picture_.begin(), text_picture_.end(), 0);
    } else {
      // Kept with `shown_cells_` so that SameTextPicture can later tell whether a new stamp would
      // draw the same text.
      shown_text_ = TextInputOf(vga, stamp, shown_cells_);
      RenderTextIndices(vga, shown_cells_, stamp.character_blink_on, stamp.cursor_blink_on,
                        text_picture_);
      for (int y = 0; y < Frame::kHeight; ++y)
        OverlayPointerLine(pointer, y, LineOf(text_picture_, y));
    }
    std::transform(text_picture_.begin(), text_picture_.end(), frame.pixels.begin(),
                   [](uint8_t index) { return kVgaPalette[index & 0x0F]; });
    // Every row was rewritten, so every row takes the new serial.
    frame.row_serials.fill(render_serial_);
    frame_holds_graphics_ = false;
  }
  drawn_pointer_ = pointer;
  last_ = stamp;
  rendered_ = true;
}

}  // namespace sonotrace::platform
