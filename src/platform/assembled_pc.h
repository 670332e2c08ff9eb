// The whole virtual PC: the machine with its VGA, video BIOS and Sound Blaster 16 in the
// places a PC has them. The host runner and the machine-level tests build this; only this
// file and machine.cpp know absolute port, IRQ and DMA numbers.
#pragma once

#include <memory>
#include <vector>

#include "platform/bios/video_bios.h"
#include "platform/devices/sb16/card.h"
#include "platform/devices/vga/render.h"
#include "platform/devices/vga/vga.h"
#include "platform/display.h"
#include "platform/machine.h"
#include "platform/time_following_input.h"

namespace sonotrace::platform {

struct AssembledPcConfig {
  MachineConfig machine;
  Sb16Config card;
  Sb16Audio audio;  // inputs per source and the output; null members are silence
};

class AssembledPc {
 public:
  static constexpr uint16_t kVgaPortBase = 0x3C0;
  static constexpr uint32_t kVgaWindow = 0xA0000;
  static constexpr uint32_t kTextMemory = 0xB8000;
  static constexpr std::size_t kTextMemoryBytes = 0x8000;
  static constexpr uint16_t kCardPortCount = 0x10;
  // Live time: the card's chunk events at least this often (a 256-sample block at 6144 Hz
  // is one chunk; a long recording block still moves its samples every 50 ms, well inside
  // the second a capture device keeps).
  static constexpr int kLiveCardChunksPerSecond = 20;

  explicit AssembledPc(const AssembledPcConfig& config);
  AssembledPc(const AssembledPc&) = delete;
  AssembledPc& operator=(const AssembledPc&) = delete;

  Machine& machine() { return machine_; }
  Vga& vga() { return *vga_; }
  VideoBios& video_bios() { return *video_bios_; }
  Sb16Card& card() { return *card_; }
  const Sb16Card& card() const { return *card_; }

  // Renders the screen as it is now (with the mouse pointer).
  void Render(Frame& frame);
  // Whether Render would give another picture than it last gave.
  bool FrameChanged() const;

 private:
  // Wraps a configured input so that time follows its data; one wrapper per input, so that
  // two sources on one input still share it.
  AudioInput* Paced(AudioInput* input);

  Machine machine_;
  std::vector<std::unique_ptr<TimeFollowingInput>> paced_inputs_;
  std::vector<AudioInput*> paced_originals_;
  std::unique_ptr<Vga> vga_;
  std::unique_ptr<VideoBios> video_bios_;
  std::unique_ptr<Sb16Card> card_;
  VgaRenderer renderer_;
};

// The machine's interrupt line that a card set to `card_irq` raises: a card on IRQ 2 of the
// bus arrives as IRQ 9 at the second controller.
int MachineIrqForCardIrq(int card_irq);

}  // namespace sonotrace::platform
