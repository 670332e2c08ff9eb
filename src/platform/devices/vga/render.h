// Turns the VGA state into the 640x480 picture a monitor shows, with the mouse driver's
// pointer drawn over it.
//
// Graphics mode: display line y shows memory from the CRTC start address (plus y rows) when
// y is at most the line compare value, and from address 0 after it (the split screen).
// Lines above the split are shifted left by the attribute controller's pixel panning; lines
// below it too, unless the pixel panning mode bit is set. Text mode: 80x25 cells of 8x16
// pixels make 640x400, centred between black bands of 40 lines at the top and bottom.
// Colours go straight to the 16-colour table (kVgaPalette); the palette registers and the
// DAC are not modelled.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/devices/vga/vga.h"
#include "platform/display.h"
#include "platform/mouse/mouse_pointer.h"

namespace sonotrace::platform {

class VgaRenderer {
 public:
  static constexpr int kTextColumns = 80;
  static constexpr int kTextRows = 25;
  static constexpr int kTextLines = kTextRows * 16;
  static constexpr int kTextTop = (Frame::kHeight - kTextLines) / 2;

  // Whether Render would now give another picture than it last gave: the adapter was
  // written, the text cells or a blink phase changed, or the pointer moved or changed. A
  // write that left every plane word (graphics) or text cell and every register the picture
  // is made of as they were (the same pixels drawn again) is no change, and so is a blink
  // phase that nothing on the screen shows (the cursor off or off the screen, no blinking
  // cell).
  bool Changed(const Vga& vga, const MousePointer& pointer) const;
  void Render(const Vga& vga, const MousePointer& pointer, Frame& frame);

 private:
  struct Stamp {
    uint64_t generation = 0;
    bool graphics = false;
    bool blanked = false;
    bool character_blink_on = false;
    bool cursor_blink_on = false;
    MousePointer pointer;
  };
  static Stamp StampOf(const Vga& vga, const MousePointer& pointer);
  // The registers RenderGraphics reads.
  struct GraphicsInput {
    uint32_t start = 0;
    uint32_t pitch = 0;
    int line_compare = 0;
    int panning = 0;
    bool panning_mode = false;
    uint8_t plane_enable = 0;
    bool operator==(const GraphicsInput&) const = default;
  };
  static GraphicsInput GraphicsInputOf(const Vga& vga);
  // What RenderText reads besides the cells: the blink phases only where they show.
  struct TextInput {
    bool blink_enabled = false;
    uint8_t plane_enable = 0;
    bool characters_blank = false;  // blinking cells show their background now
    bool cursor_shown = false;
    int cursor_location = 0;
    int cursor_first_line = 0;
    int cursor_last_line = 0;
    bool operator==(const TextInput&) const = default;
  };
  static TextInput TextInputOf(const Vga& vga, const Stamp& stamp,
                               const std::vector<uint8_t>& cells);
  // Whether a text picture at another generation or blink phase is the one last rendered.
  bool SameTextPicture(const Vga& vga, const Stamp& stamp) const;
  // Whether a graphics picture drawn at another generation is still the one last rendered.
  bool SameGraphicsPicture(const Vga& vga, const Stamp& stamp) const;
  static bool SameStamp(const Stamp& a, const Stamp& b);
  static bool SamePointer(const MousePointer& p, const MousePointer& q);
  // The text cells on the screen, as bytes (character, attribute) from the start address.
  static void CopyShownCells(const Vga& vga, std::vector<uint8_t>& cells);

  void RenderGraphics(const Vga& vga);
  void RenderText(const Vga& vga, const Stamp& stamp);
  void OverlayPointer(const MousePointer& pointer);

  bool rendered_ = false;
  mutable Stamp last_;  // its generation moves on when a write changed nothing shown
  GraphicsInput shown_input_;
  TextInput shown_text_;               // of the last text picture
  std::vector<uint32_t> shown_words_;  // the plane words of the last graphics picture
  std::vector<uint8_t> shown_cells_ = std::vector<uint8_t>(kTextColumns * kTextRows * 2);
  mutable std::vector<uint8_t> compare_cells_ = std::vector<uint8_t>(kTextColumns * kTextRows * 2);
  std::vector<uint8_t> indices_ = std::vector<uint8_t>(Frame::kWidth * Frame::kHeight);
};

}  // namespace sonotrace::platform
