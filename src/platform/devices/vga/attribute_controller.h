// The VGA attribute controller (port 0x3C0 for index and data alike, 0x3C1 to read data).
// One port takes the index and the data in turn; a read of input status 1 (0x3DA) resets the
// turn to "index". Bit 5 of the index byte is the palette address source: while it is 0 the
// processor owns the palette and the screen is blanked.
#pragma once

#include <array>
#include <cstdint>

namespace sonotrace::platform {

class VgaAttributeController {
 public:
  static constexpr int kRegisterCount = 0x15;
  enum Index : uint8_t {
    kPaletteLast = 0x0F,
    kModeControl = 0x10,
    kOverscanColour = 0x11,
    kColourPlaneEnable = 0x12,
    kHorizontalPanning = 0x13,
    kColourSelect = 0x14,
  };
  enum ModeControlBits : uint8_t {
    kGraphicsMode = 0x01,
    kLineGraphics = 0x04,
    kBlinkEnable = 0x08,
    kPixelPanningMode = 0x20,  // lines below a split screen are not panned
  };
  static constexpr uint8_t kIndexMask = 0x1F;
  static constexpr uint8_t kPaletteAddressSource = 0x20;

  // A write to 0x3C0: the index (with the palette address source) or the data, in turn.
  // Returns false for data to an index that names no register.
  bool Write(uint8_t value) {
    if (!expect_data_) {
      index_ = value & kIndexMask;
      palette_address_source_ = (value & kPaletteAddressSource) != 0;
      expect_data_ = true;
      return true;
    }
    expect_data_ = false;
    if (index_ >= kRegisterCount) return false;
    // The palette registers only take writes while the processor owns the palette.
    if (index_ <= kPaletteLast && palette_address_source_) return true;
    registers_[index_] = value;
    return true;
  }
  void ResetFlipFlop() { expect_data_ = false; }
  uint8_t ReadIndex() const {
    return static_cast<uint8_t>(index_ | (palette_address_source_ ? kPaletteAddressSource : 0));
  }
  uint8_t ReadData() const { return index_ < kRegisterCount ? registers_[index_] : 0; }

  bool expect_data() const { return expect_data_; }
  bool palette_address_source() const { return palette_address_source_; }
  uint8_t Get(int index) const { return registers_[static_cast<std::size_t>(index)]; }
  void Load(const std::array<uint8_t, kRegisterCount>& values) {
    registers_ = values;
    index_ = 0;
    palette_address_source_ = true;
    expect_data_ = false;
  }

  uint8_t mode_control() const { return registers_[kModeControl]; }
  bool graphics_mode() const { return (mode_control() & kGraphicsMode) != 0; }
  bool blink_enabled() const { return (mode_control() & kBlinkEnable) != 0; }
  bool pixel_panning_mode() const { return (mode_control() & kPixelPanningMode) != 0; }
  // In the 16-colour graphics mode the panning counts pixels 0..7; a VGA's 8-dot modes use
  // only the low three bits.
  int pixel_panning() const { return registers_[kHorizontalPanning] & 0x07; }
  uint8_t colour_plane_enable() const { return registers_[kColourPlaneEnable] & 0x0F; }

 private:
  uint8_t index_ = 0;
  bool palette_address_source_ = true;
  bool expect_data_ = false;
  std::array<uint8_t, kRegisterCount> registers_{};
};

}  // namespace sonotrace::platform
