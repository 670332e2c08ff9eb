// The picture the machine shows, and the host backend that shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host_input.h"

namespace sonotrace::platform {

// A rendered screen: 640x480 pixels, each 0x00RRGGBB, rows top to bottom.
struct Frame {
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kWidth * kHeight, 0);
  uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * kWidth + x)]; }
};

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  // Shows a frame; called only when the picture changed, at most 60 times a second of host
  // time.
  virtual void Present(const Frame& frame) = 0;
  // Hands pending host events (keys, mouse, window close) to the machine.
  virtual void Pump(HostInput& input) = 0;
  // While on, character keys type the character of their US position whatever the host's
  // layout (the program then maps those positions itself, as its Cyrillic input does);
  // while off, they type what the host's layout puts on them. A display without a keyboard
  // ignores it.
  virtual void SetUsKeyPositions(bool /*on*/) {}
  // The window's title, where there is one (the host says there what the user must know).
  virtual void SetTitle(const std::string& /*title*/) {}
};

}  // namespace sonotrace::platform
