// The register values that define the two video modes the video BIOS sets: 3 (80x25 colour
// text) and 0x12 (640x480, 16 colours). Both have no split screen (line compare 0x3FF), start
// address 0 and no panning.
#pragma once

#include <array>
#include <cstdint>

#include "platform/devices/vga/attribute_controller.h"
#include "platform/devices/vga/crtc.h"
#include "platform/devices/vga/graphics_controller.h"
#include "platform/devices/vga/sequencer.h"

namespace sonotrace::platform {

struct VideoModeRegisters {
  uint8_t mode = 0;
  bool graphics = false;
  uint8_t misc_output = 0;
  std::array<uint8_t, VgaSequencer::kRegisterCount> sequencer{};
  std::array<uint8_t, VgaCrtc::kRegisterCount> crtc{};
  std::array<uint8_t, VgaGraphicsController::kRegisterCount> graphics_controller{};
  std::array<uint8_t, VgaAttributeController::kRegisterCount> attribute{};
};

// The registers of `mode`, or nullptr for a mode the adapter's BIOS does not offer.
const VideoModeRegisters* FindVideoMode(uint8_t mode);

}  // namespace sonotrace::platform
