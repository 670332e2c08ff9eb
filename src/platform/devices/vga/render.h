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

#include <array>
#include <cstdint>
#include <vector>

#include "platform/devices/vga/full_frame_render.h"
#include "platform/devices/vga/vga.h"
#include "platform/display.h"
#include "platform/mouse/mouse_pointer.h"

namespace sonotrace::platform {

// In graphics mode it redraws only the display lines whose picture can have changed since
// the last render: a line that reads other memory than it did (a new start address, line
// compare or pitch) is spread to pixels anew, one whose bytes the planes say were written
// since (VgaPlanes::MarkOf) only in the groups of 8 bytes written, one at another panning
// only shifted; every line when the colour plane enable changed. Only lines whose colours then
// differ from the shown ones, and those the pointer covered or covers, are written into the frame.
// Text mode and a blanked screen render every pixel. RenderFullFrame (full_frame_render.h) gives
// the same frames.
class VgaRenderer {
 public:
  static constexpr int kTextColumns = VgaTextGeometry::kColumns;
  static constexpr int kTextRows = VgaTextGeometry::kRows;
  static constexpr int kTextLines = VgaTextGeometry::kLines;
  static constexpr int kTextTop = VgaTextGeometry::kTop;
  // A display line's bytes spread to pixels before panning: 81 bytes (a panned line reads
  // into an 81st).
  static constexpr std::size_t kSpreadPixels = (Frame::kWidth / 8 + 1) * 8;

  // Whether Render would now give another picture than it last gave: the adapter was
  // written, the text cells or a blink phase changed, or the pointer moved or changed. A
  // write that left every line's colours (graphics) or text cell and every register the
  // picture is made of as they were (the same pixels drawn again) is no change, and so is a
  // blink phase that nothing on the screen shows (the cursor off or off the screen, no
  // blinking cell).
  bool Changed(const Vga& vga, const MousePointer& pointer) const;
  // `frame` gets only the lines that changed when it holds this renderer's last picture (its
  // render serial says so; its pixels must not have been written by anyone else since); any
  // other frame gets every line.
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
  static bool SameStamp(const Stamp& a, const Stamp& b);
  static bool SamePointer(const MousePointer& p, const MousePointer& q);

  // Where a display line reads the planes: its first offset and its first pixel there.
  struct LineSource {
    uint32_t address = 0;
    int shift = 0;
    bool operator==(const LineSource&) const = default;
  };
  // Brings `picture_` up to the planes and registers as they are now: redraws the lines that
  // can have changed and marks those whose colours did as pending. Returns whether any line
  // is pending. Changed calls it too, so that a line is drawn once for both.
  bool UpdateGraphicsLines(const Vga& vga) const;
  // Line `y` of `picture_`, with the pointer over it, as colours into `frame`.
  void WriteFrameLine(int y, const MousePointer& pointer, Frame& frame) const;

  bool rendered_ = false;
  mutable Stamp last_;    // its generation moves on when a write changed nothing shown
  TextInput shown_text_;  // of the last text picture
  std::vector<uint8_t> shown_cells_ = std::vector<uint8_t>(VgaTextGeometry::kCellBytes);
  mutable std::vector<uint8_t> compare_cells_ = std::vector<uint8_t>(VgaTextGeometry::kCellBytes);
  std::vector<uint8_t> text_picture_ = std::vector<uint8_t>(kFramePixels);

  // The graphics picture's colour indices without the pointer, line by line, as of the
  // planes' change count `planes_seen_`; valid only while `lines_valid_`.
  mutable std::vector<uint8_t> picture_ = std::vector<uint8_t>(kFramePixels);
  mutable std::array<LineSource, Frame::kHeight> line_sources_{};
  // Each line's 81 bytes as colour indices before panning, from `line_sources_`.
  mutable std::vector<uint8_t> spread_ = std::vector<uint8_t>(kSpreadPixels * Frame::kHeight);
  mutable bool lines_valid_ = false;
  mutable uint64_t planes_seen_ = 0;
  mutable uint8_t plane_enable_seen_ = 0;
  // Lines of `picture_` that differ from what the frame holds.
  mutable std::array<bool, Frame::kHeight> line_pending_{};
  mutable bool any_pending_ = false;
  // The last render: its serial (unique in the process), whether it showed `picture_`, and
  // the pointer it drew.
  uint64_t render_serial_ = 0;
  bool frame_holds_graphics_ = false;
  MousePointer drawn_pointer_;
};

}  // namespace sonotrace::platform
