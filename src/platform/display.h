// The picture the machine shows, and the host backend that shows it.
#pragma once

#include <array>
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
  // Which render filled the pixels (0: none), so that the renderer can write only the lines
  // that changed into a frame that holds its last picture (a copy of it too) and every line
  // into any other.
  uint64_t render_serial = 0;
  // For each row, the render that last wrote it (0: unknown). Serials are unique in the
  // process, so two frames whose row has the same nonzero serial hold the same pixels there:
  // a display compares and copies only the rows whose serial changed.
  std::array<uint64_t, kHeight> row_serials{};
  uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * kWidth + x)]; }
};

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  // Shows a frame; called only when the picture changed, at most once a
  // PresentIntervalNanos() of host time.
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

  // How the host's sleep learns of this backend's input: a descriptor that becomes readable
  // when Pump has events to hand over (a window's display connection), kNoInput for a
  // display without input, kInputUnseen when it cannot tell (the host then looks every few
  // milliseconds).
  static constexpr int kNoInput = -1;
  static constexpr int kInputUnseen = -2;
  virtual int InputDescriptor() const { return kNoInput; }
  // The shortest time between two shown frames, in nanoseconds of host time (the display's
  // refresh period).
  virtual int64_t PresentIntervalNanos() const { return 1'000'000'000 / 60; }
  // When Pump has work again without host input (a frame held back by the interval), in
  // nanoseconds from now; -1 when it has none.
  virtual int64_t PumpAgainInNanos() const { return -1; }
};

}  // namespace sonotrace::platform
