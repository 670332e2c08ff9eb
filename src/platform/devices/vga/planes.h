// Video memory of the 16-colour modes: four 64 KiB planes behind the A0000 window, with the
// four latches that every processor read loads, combined by the graphics controller's write
// modes and masked by the sequencer's map mask. The four planes of an offset are kept
// together in one 32-bit word (plane p in byte p), so that a read loads all latches at once
// and a write combines all planes with a few word operations.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/devices/vga/graphics_controller.h"
#include "platform/devices/vga/sequencer.h"

namespace sonotrace::platform {

class VgaPlanes {
 public:
  static constexpr int kPlaneCount = 4;
  static constexpr uint32_t kPlaneBytes = 0x10000;
  static constexpr uint32_t kOffsetMask = kPlaneBytes - 1;

  VgaPlanes(const VgaSequencer& sequencer, const VgaGraphicsController& graphics)
      : sequencer_(sequencer), graphics_(graphics) {}

  // A processor read of the window: loads the latches, answers by the read mode.
  uint8_t Read(uint32_t offset);
  // A processor write of the window, by the write mode, into the planes the map mask enables.
  void Write(uint32_t offset, uint8_t value);
  // For i = 0 .. count - 1: Read(from + i * stride), then Write(to + i * stride, value), with
  // the registers looked at once for the whole run.
  void ReadWriteRun(uint32_t from, uint32_t to, int32_t stride, uint32_t count, uint8_t value);

  // Direct access without the graphics controller, for the renderer and the video BIOS.
  uint8_t Byte(int plane, uint32_t offset) const {
    return static_cast<uint8_t>(planes_[offset & kOffsetMask] >> (8 * plane));
  }
  void SetByte(int plane, uint32_t offset, uint8_t value) {
    uint32_t& word = planes_[offset & kOffsetMask];
    const int shift = 8 * plane;
    word = (word & ~(uint32_t{0xFF} << shift)) | (uint32_t{value} << shift);
  }
  // The colour index 0..15 of pixel `bit` (0 = leftmost) of byte `offset`.
  uint8_t PixelColour(uint32_t offset, int bit) const;
  void Clear();

  uint8_t latch(int plane) const { return static_cast<uint8_t>(latches_ >> (8 * plane)); }

 private:
  // The logical operation on the four planes' source bytes and the latches.
  uint32_t Combine(uint32_t source) const;

  const VgaSequencer& sequencer_;
  const VgaGraphicsController& graphics_;
  std::vector<uint32_t> planes_ = std::vector<uint32_t>(kPlaneBytes);
  uint32_t latches_ = 0;
};

}  // namespace sonotrace::platform
