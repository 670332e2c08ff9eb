/*
 * Wires a VGA, its video BIOS and a sound card to one machine's ports, memory, IRQ and DMA lines.
 * The constructor does all of this; afterwards the machine reaches the devices through the
 * mappings and callbacks registered here, and they take their time from its clock. Drawing and
 * change detection share one renderer.
 */
#include "platform/assembled_pc.h"

#include <string>
#include <string_view>

#include "platform/devices/vga/frame_timing.h"

namespace sonotrace::platform {

int MachineIrqForCardIrq(int card_irq) { return card_irq == 2 ? 9 : card_irq; }

AssembledPc::AssembledPc(const AssembledPcConfig& config) : machine_(config.machine) {
  // Captures this, as do the callbacks below, so the object must stay at one address; the deleted
  // copy operations ensure that.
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
  Sb16Audio audio = config.audio;
  audio.line = Paced(audio.line);
  audio.cd = Paced(audio.cd);
  audio.mic = Paced(audio.mic);
  card_ = std::make_unique<Sb16Card>(
      card, now, machine_.events(), irq, dma8, dma16, audio, [this] { machine_.EndOfInput(); },
      [this](std::string_view message) { machine_.debug_log().Report(std::string(message)); });
  machine_.MapPorts(card.base_port, kCardPortCount, *card_);
  machine_.SetCaptureLookahead([this](std::span<int16_t> out) {
    return card_->CaptureLookahead(card_->CurrentBlockFirstTick(), out);
  });
  // Live, the card's samples move once a comparison block (24 a second) rather than every
  // 10 ms: the program sees them only at the block's interrupt, and a sleeping machine
  // wakes a fifth as often. File mode keeps its events as they were.
  if (config.machine.time_mode == TimeMode::kLive)
    card_->SetChunksPerSecond(kLiveCardChunksPerSecond);
}

AudioInput* AssembledPc::Paced(AudioInput* input) {
  if (input == nullptr) return nullptr;
  // Both vectors run in parallel: the original at index i belongs to the wrapper at i.
  for (std::size_t i = 0; i < paced_originals_.size(); ++i) {
    if (paced_originals_[i] == input) return paced_inputs_[i].get();
  }
  paced_originals_.push_back(input);
  paced_inputs_.push_back(std::make_unique<TimeFollowingInput>(*input, machine_.clock()));
  // The pointer survives growth of the vector, since the wrapper itself lives on the heap.
  return paced_inputs_.back().get();
}

void AssembledPc::Render(Frame& frame) { renderer_.Render(*vga_, machine_.mouse_pointer(), frame); }

bool AssembledPc::FrameChanged() const {
  return renderer_.Changed(*vga_, machine_.mouse_pointer());
}

}  // namespace sonotrace::platform
