// A VGA on a hand-set clock with its own text memory, and port helpers that program it the
// way the program does (index, then data).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bios/video_bios.h"
#include "platform/core/time.h"
#include "platform/devices/vga/vga.h"

namespace sonotrace::platform::test_support {

inline constexpr uint32_t kTextMemoryBytes = 0x8000;

struct VgaFixture {
  MachineTime now = 0;
  std::vector<uint8_t> text_memory = std::vector<uint8_t>(kTextMemoryBytes);
  std::vector<std::string> log;
  Vga vga{[this] { return now; }, text_memory,
          [this](std::string_view message) { log.emplace_back(message); }};

  void Sequencer(uint8_t index, uint8_t value) {
    vga.WritePort(Vga::kSequencerIndex, index);
    vga.WritePort(Vga::kSequencerData, value);
  }
  void Graphics(uint8_t index, uint8_t value) {
    vga.WritePort(Vga::kGraphicsIndex, index);
    vga.WritePort(Vga::kGraphicsData, value);
  }
  void Crtc(uint8_t index, uint8_t value) {
    vga.WritePort(Vga::kCrtcIndex, index);
    vga.WritePort(Vga::kCrtcData, value);
  }
  uint8_t ReadCrtc(uint8_t index) {
    vga.WritePort(Vga::kCrtcIndex, index);
    return vga.ReadPort(Vga::kCrtcData);
  }
  // Resets the flip-flop, then index and value, then 0x20 to show the picture again.
  void Attribute(uint8_t index, uint8_t value) {
    vga.ReadPort(Vga::kInputStatus1);
    vga.WritePort(Vga::kAttributeIndexData, index);
    vga.WritePort(Vga::kAttributeIndexData, value);
    vga.WritePort(Vga::kAttributeIndexData, VgaAttributeController::kPaletteAddressSource);
  }
  uint8_t TextCharacter(int row, int column) const {
    return text_memory[static_cast<std::size_t>(row * 80 + column) * 2];
  }
  uint8_t TextAttribute(int row, int column) const {
    return text_memory[static_cast<std::size_t>(row * 80 + column) * 2 + 1];
  }
};

}  // namespace sonotrace::platform::test_support
