// Video memory of the 16-colour modes: four 64 KiB planes behind the A0000 window, with the
// four latches that every processor read loads, combined by the graphics controller's write
// modes and masked by the sequencer's map mask.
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

  // Direct access without the graphics controller, for the renderer and the video BIOS.
  uint8_t Byte(int plane, uint32_t offset) const {
    return planes_[static_cast<std::size_t>(plane)][offset & kOffsetMask];
  }
  void SetByte(int plane, uint32_t offset, uint8_t value) {
    planes_[static_cast<std::size_t>(plane)][offset & kOffsetMask] = value;
  }
  // The colour index 0..15 of pixel `bit` (0 = leftmost) of byte `offset`.
  uint8_t PixelColour(uint32_t offset, int bit) const;
  void Clear();

  uint8_t latch(int plane) const { return latches_[static_cast<std::size_t>(plane)]; }

 private:
  uint8_t Combine(int plane, uint8_t value) const;

  const VgaSequencer& sequencer_;
  const VgaGraphicsController& graphics_;
  std::array<std::vector<uint8_t>, kPlaneCount> planes_{
      std::vector<uint8_t>(kPlaneBytes), std::vector<uint8_t>(kPlaneBytes),
      std::vector<uint8_t>(kPlaneBytes), std::vector<uint8_t>(kPlaneBytes)};
  std::array<uint8_t, kPlaneCount> latches_{};
};

}  // namespace sonotrace::platform
