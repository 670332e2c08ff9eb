/*
 * Carries out video services on the VGA's registers, text memory and bit planes. SetVideoMode
 * selects the register set that mode_ points to, and later calls branch on its graphics flag.
 * Character output passes through PutCell, which writes a text cell or has DrawGlyph paint the
 * current font into the planes. Teletype and WriteString share Advance for control characters,
 * wrapping and scrolling, but only Teletype stores the resulting position as the cursor. font_,
 * character_height_ and text_rows_ change together, because glyph drawing and scrolling compute
 * their offsets from them.
 */
#include "platform/bios/video_bios.h"

#include <algorithm>
#include <string>

#include "platform/devices/vga/text_font.h"

namespace sonotrace::platform {

namespace {

constexpr int kGlyphCount = 256;
constexpr int kMaxCharacterHeight = 32;
constexpr int kScreenLines = 480;

}  // namespace

// mode_ starts null and graphics() dereferences it, so a mode has to be set before another service
// runs.
VideoBios::VideoBios(Vga& vga) : vga_(vga) { SetVideoMode(kTextMode); }

void VideoBios::SetVideoMode(uint8_t mode) {
  const VideoModeRegisters* registers = FindVideoMode(mode);
  if (registers == nullptr) {
    vga_.Log("video bios: unsupported video mode " + std::to_string(mode));
    return;
  }
  // Set before the memory is cleared, because graphics() below must answer for the new mode. An
  // unsupported mode has already returned, leaving the old mode and screen as they were.
  mode_ = registers;
  vga_.set_misc_output(registers->misc_output);
  vga_.sequencer().Load(registers->sequencer);
  vga_.crtc().Load(registers->crtc);
  vga_.graphics().Load(registers->graphics_controller);
  vga_.attribute().Load(registers->attribute);

  if (graphics()) {
    vga_.planes().Clear();
  } else {
    std::span<uint8_t> memory = vga_.text_memory();
    for (std::size_t i = 0; i + 1 < memory.size(); i += 2) {
      memory[i] = ' ';
      memory[i + 1] = kBlankAttribute;
    }
  }
  UseRomFont();
  cursor_row_ = 0;
  cursor_column_ = 0;
  UpdateHardwareCursor();
  vga_.MarkChanged();
}

void VideoBios::UseRomFont() {
  font_.assign(kVgaTextFont.begin(), kVgaTextFont.end());
  character_height_ = kTextFontHeight;
  text_rows_ = kScreenLines / kTextFontHeight;
}

void VideoBios::LoadGraphicsFont(std::span<const uint8_t> glyphs, uint8_t bytes_per_char,
                                 uint8_t rows) {
  if (bytes_per_char == 0 || bytes_per_char > kMaxCharacterHeight || rows == 0) {
    vga_.Log("video bios: graphics font of " + std::to_string(bytes_per_char) +
             " bytes per character for " + std::to_string(rows) + " rows refused");
    return;
  }
  // The font is copied, so a caller's buffer need not stay put.
  font_.assign(static_cast<std::size_t>(kGlyphCount) * bytes_per_char, 0);
  // A short glyph table leaves the remaining characters blank, since the font was zero-filled;
  // surplus bytes are dropped. The font holds 256 full glyphs either way, so DrawGlyph can index
  // it with any character code.
  std::copy_n(glyphs.begin(), std::min(glyphs.size(), font_.size()), font_.begin());
  character_height_ = bytes_per_char;
  text_rows_ = rows;
}

void VideoBios::SetCursor(uint8_t row, uint8_t column) {
  cursor_row_ = row;
  cursor_column_ = column;
  UpdateHardwareCursor();
}

void VideoBios::UpdateHardwareCursor() {
  if (graphics()) return;
  // The CRTC counts cells, not bytes: row 24, column 79 is 24 * 80 + 79 = 1999 = 0x07CF, sent as
  // 0x07 and 0xCF.
  const uint16_t location = static_cast<uint16_t>(cursor_row_ * kColumns + cursor_column_);
  vga_.crtc().Set(VgaCrtc::kCursorLocationHigh, static_cast<uint8_t>(location >> 8));
  vga_.crtc().Set(VgaCrtc::kCursorLocationLow, static_cast<uint8_t>(location));
  vga_.MarkChanged();
}

void VideoBios::PutCell(int row, int column, uint8_t character, uint8_t colour,
                        bool with_attribute) {
  // A column past 79 runs on into the following rows, which WriteCharacter relies on for long
  // counts: row 2, column 85 is cell 245, so row 3, column 5.
  const int cell = row * kColumns + column;
  if (graphics()) {
    DrawGlyph(cell / kColumns, cell % kColumns, character, colour);
    return;
  }
  std::span<uint8_t> memory = vga_.text_memory();
  const std::size_t offset = static_cast<std::size_t>(cell) * 2;
  if (offset + 1 >= memory.size()) return;
  memory[offset] = character;
  if (with_attribute) memory[offset + 1] = colour;
}

void VideoBios::DrawGlyph(int row, int column, uint8_t character, uint8_t colour) {
  VgaPlanes& planes = vga_.planes();
  const bool combine = (colour & kXorColour) != 0;
  const int height = character_height_;
  for (int scan = 0; scan < height; ++scan) {
    const uint32_t offset =
        static_cast<uint32_t>((row * height + scan) * kBytesPerPixelRow + column);
    if (offset >= VgaPlanes::kPlaneBytes) return;
    const uint8_t bits = font_[static_cast<std::size_t>(character * height + scan)];
    for (int plane = 0; plane < VgaPlanes::kPlaneCount; ++plane) {
      // Without the XOR bit, clear glyph bits write 0 and so erase the cell's background. With it,
      // drawing the same glyph again in the same colour restores the old pixels.
      const uint8_t ink = (colour >> plane & 1) ? bits : 0;
      planes.SetByte(plane, offset, combine ? planes.Byte(plane, offset) ^ ink : ink);
    }
  }
  vga_.MarkChanged();
}

void VideoBios::WriteCharacter(uint8_t character, uint8_t colour, uint16_t count) {
  for (int i = 0; i < count; ++i) {
    PutCell(cursor_row_, cursor_column_ + i, character, colour, true);
  }
}

void VideoBios::NewLine(Position& at) {
  // The test also catches a row below the screen, which SetCursor accepts; it comes back to the
  // last row after the scroll.
  if (at.row + 1 >= rows()) {
    ScrollUp();
    at.row = rows() - 1;
  } else {
    ++at.row;
  }
}

void VideoBios::Advance(Position& at, uint8_t character, uint8_t colour, bool with_attribute) {
  switch (character) {
    case kBell:
      return;
    case kBackspace:
      if (at.column > 0) --at.column;
      return;
    case kCarriageReturn:
      at.column = 0;
      return;
    case kLineFeed:
      NewLine(at);
      return;
    default:
      break;
  }
  PutCell(at.row, at.column, character, colour, with_attribute);
  // The wrap happens as soon as column 79 is filled, so a character in the last cell of the bottom
  // row scrolls the screen at once.
  if (++at.column >= kColumns) {
    at.column = 0;
    NewLine(at);
  }
}

void VideoBios::Teletype(uint8_t character, uint8_t colour) {
  Position at{cursor_row_, cursor_column_};
  // In text mode the teletype keeps each cell's attribute, as on a terminal.
  Advance(at, character, colour, false);
  SetCursor(static_cast<uint8_t>(at.row), static_cast<uint8_t>(at.column));
}

void VideoBios::WriteString(uint8_t row, uint8_t column, uint8_t colour, std::string_view text) {
  Position at{row, column};
  for (const char c : text) Advance(at, static_cast<uint8_t>(c), colour, true);
}

void VideoBios::ScrollUp() {
  if (graphics()) {
    VgaPlanes& planes = vga_.planes();
    const uint32_t text_bytes =
        static_cast<uint32_t>(text_rows_ * character_height_ * kBytesPerPixelRow);
    const uint32_t line_bytes = static_cast<uint32_t>(character_height_ * kBytesPerPixelRow);
    const uint32_t end = std::min(text_bytes, VgaPlanes::kPlaneBytes);
    for (int plane = 0; plane < VgaPlanes::kPlaneCount; ++plane) {
      // The copy is done in place and needs ascending order: each byte is read from one text line
      // ahead before the loop overwrites it. With 8x10 glyphs a line is 10 * 80 = 800 bytes, and
      // the last 800 become 0.
      for (uint32_t offset = 0; offset < end; ++offset) {
        const uint32_t source = offset + line_bytes;
        planes.SetByte(plane, offset, source < end ? planes.Byte(plane, source) : 0);
      }
    }
  } else {
    std::span<uint8_t> memory = vga_.text_memory();
    const std::size_t row_bytes = kColumns * 2;
    const std::size_t screen_bytes = std::min(row_bytes * kTextRows, memory.size());
    for (std::size_t offset = 0; offset < screen_bytes; offset += 2) {
      const std::size_t source = offset + row_bytes;
      const bool inside = source + 1 < screen_bytes;
      memory[offset] = inside ? memory[source] : ' ';
      memory[offset + 1] = inside ? memory[source + 1] : kBlankAttribute;
    }
  }
  vga_.MarkChanged();
}

uint32_t VideoBios::PixelOffset(uint16_t x, uint16_t y) const {
  // Video memory is a linear array of 640-pixel rows, so rows past 479 are reachable too.
  return (static_cast<uint32_t>(y) * kBytesPerPixelRow + x / 8u) & VgaPlanes::kOffsetMask;
}

void VideoBios::WritePixel(uint16_t x, uint16_t y, uint8_t colour) {
  if (!graphics()) {
    vga_.Log("video bios: write pixel in text mode ignored");
    return;
  }
  VgaPlanes& planes = vga_.planes();
  const uint32_t offset = PixelOffset(x, y);
  // Bit 7 is the leftmost pixel of a byte: x = 13, y = 2 is offset 2 * 80 + 1 = 161 with mask 0x80
  // >> 5 = 0x04.
  const uint8_t bit = static_cast<uint8_t>(0x80u >> (x % 8u));
  const bool combine = (colour & kXorColour) != 0;
  for (int plane = 0; plane < VgaPlanes::kPlaneCount; ++plane) {
    const uint8_t old = planes.Byte(plane, offset);
    const bool set = (colour >> plane & 1) != 0;
    uint8_t value = old;
    if (combine) {
      if (set) value ^= bit;
    } else {
      value = set ? (old | bit) : (old & static_cast<uint8_t>(~bit));
    }
    planes.SetByte(plane, offset, value);
  }
  vga_.MarkChanged();
}

uint8_t VideoBios::ReadPixel(uint16_t x, uint16_t y) {
  if (!graphics()) {
    vga_.Log("video bios: read pixel in text mode answers 0");
    return 0;
  }
  return vga_.planes().PixelColour(PixelOffset(x, y), x % 8);
}

}  // namespace sonotrace::platform
