// The video BIOS of the VGA (interrupt 0x10 services): mode set, the graphics font, the
// cursor, character, teletype and string output, and single pixels.
//
// It draws straight into the planes and the text memory, not through the graphics
// controller, so a service leaves the program's register settings and latches as they were.
// Mode 0x12 writes text with the 8x16 font in 30 rows until a graphics font is loaded
// (then e.g. 8x10 in 48 rows); a mode set brings the 8x16 font back.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/bios/video_modes.h"
#include "platform/bios/video_services.h"
#include "platform/devices/vga/vga.h"

namespace sonotrace::platform {

class VideoBios : public VideoServices {
 public:
  static constexpr uint8_t kTextMode = 0x03;
  static constexpr uint8_t kGraphicsMode = 0x12;
  static constexpr int kColumns = 80;
  static constexpr int kTextRows = 25;
  static constexpr int kBytesPerPixelRow = 80;  // mode 0x12: 640 pixels, one bit each per plane
  static constexpr uint8_t kXorColour = 0x80;   // colour bit 7: combine by exclusive or
  static constexpr uint8_t kBlankAttribute = 0x07;

  // Sets text mode 3, as the machine's start-up does.
  explicit VideoBios(Vga& vga);

  void SetVideoMode(uint8_t mode) override;
  void LoadGraphicsFont(std::span<const uint8_t> glyphs, uint8_t bytes_per_char,
                        uint8_t rows) override;
  void SetCursor(uint8_t row, uint8_t column) override;
  void WriteCharacter(uint8_t character, uint8_t colour, uint16_t count) override;
  void Teletype(uint8_t character, uint8_t colour) override;
  void WriteString(uint8_t row, uint8_t column, uint8_t colour, std::string_view text) override;
  void WritePixel(uint16_t x, uint16_t y, uint8_t colour) override;
  uint8_t ReadPixel(uint16_t x, uint16_t y) override;

  uint8_t mode() const { return mode_->mode; }
  uint8_t cursor_row() const { return cursor_row_; }
  uint8_t cursor_column() const { return cursor_column_; }
  int character_height() const { return character_height_; }
  int text_rows() const { return text_rows_; }

 private:
  struct Position {
    int row = 0;
    int column = 0;
  };
  static constexpr uint8_t kBell = 0x07;
  static constexpr uint8_t kBackspace = 0x08;
  static constexpr uint8_t kLineFeed = 0x0A;
  static constexpr uint8_t kCarriageReturn = 0x0D;

  bool graphics() const { return mode_->graphics; }
  int rows() const { return graphics() ? text_rows_ : kTextRows; }
  void UseRomFont();
  void UpdateHardwareCursor();
  // Writes one character at a cell; in text mode with `attribute` when it is given.
  void PutCell(int row, int column, uint8_t character, uint8_t colour, bool with_attribute);
  void DrawGlyph(int row, int column, uint8_t character, uint8_t colour);
  // Teletype semantics at `at`: control characters move it, others are written and advance
  // it, wrapping at column 80 and scrolling at the bottom.
  void Advance(Position& at, uint8_t character, uint8_t colour, bool with_attribute);
  void NewLine(Position& at);
  void ScrollUp();
  uint32_t PixelOffset(uint16_t x, uint16_t y) const;

  Vga& vga_;
  const VideoModeRegisters* mode_ = nullptr;
  uint8_t cursor_row_ = 0;
  uint8_t cursor_column_ = 0;
  std::vector<uint8_t> font_;
  int character_height_ = 16;
  int text_rows_ = 30;
};

}  // namespace sonotrace::platform
