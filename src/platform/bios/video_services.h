// The video BIOS services (interrupt 0x10) as the machine forwards them to the display
// adapter's BIOS. Same meaning as the video part of Pc.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace sonotrace::platform {

class VideoServices {
 public:
  virtual ~VideoServices() = default;
  virtual void SetVideoMode(uint8_t mode) = 0;
  virtual void LoadGraphicsFont(std::span<const uint8_t> glyphs, uint8_t bytes_per_char,
                                uint8_t rows) = 0;
  virtual void SetCursor(uint8_t row, uint8_t column) = 0;
  virtual void WriteCharacter(uint8_t character, uint8_t colour, uint16_t count) = 0;
  virtual void Teletype(uint8_t character, uint8_t colour) = 0;
  virtual void WriteString(uint8_t row, uint8_t column, uint8_t colour,
                           std::string_view text) = 0;
  virtual void WritePixel(uint16_t x, uint16_t y, uint8_t colour) = 0;
  virtual uint8_t ReadPixel(uint16_t x, uint16_t y) = 0;
};

}  // namespace sonotrace::platform
