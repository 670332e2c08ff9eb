#include "platform/assembled_pc.h"

#include <string>
#include <string_view>

#include "platform/devices/vga/frame_timing.h"

namespace sonotrace::platform {

int MachineIrqForCardIrq(int card_irq) { return card_irq == 2 ? 9 : card_irq; }

AssembledPc::AssembledPc(const AssembledPcConfig& config) : machine_(config.machine) {
  auto now = [this] { return machine_.Now(); };
  vga_ = std::make_unique<Vga>(now, machine_.Ram(kTextMemory, kTextMemoryBytes));
  video_bios_ = std::make_unique<VideoBios>(*vga_);
  machine_.MapPorts(kVgaPortBase, Vga::kPortCount, *vga_);
  machine_.MapMemory(kVgaWindow, Vga::kWindowBytes, *vga_);
  machine_.SetVideoServices(video_bios_.get());
  machine_.SetPortChangeTimes(kVgaPortBase + Vga::kInputStatus1,
                              [](MachineTime now) { return VgaFrameTiming::NextRetraceEdge(now); });

  const Sb16Config& card = config.card;
  DmaChannel* dma8 = card.dma8 == kNoDmaChannel ? nullptr : &machine_.Dma(card.dma8);
  DmaChannel* dma16 = card.dma16 == kNoDmaChannel ? nullptr : &machine_.Dma(card.dma16);
  IrqLine& irq = machine_.Irq(MachineIrqForCardIrq(card.irq == kNoIrq ? 5 : card.irq));
  card_ = std::make_unique<Sb16Card>(
      card, now, machine_.events(), irq, dma8, dma16, config.audio,
      [this] { machine_.RequestQuit(); },
      [this](std::string_view message) { machine_.debug_log().Report(std::string(message)); });
  machine_.MapPorts(card.base_port, kCardPortCount, *card_);
}

void AssembledPc::Render(Frame& frame) { renderer_.Render(*vga_, machine_.mouse_pointer(), frame); }

bool AssembledPc::FrameChanged() const {
  return renderer_.Changed(*vga_, machine_.mouse_pointer());
}

}  // namespace sonotrace::platform
