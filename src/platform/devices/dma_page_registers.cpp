/*
 * Each port write is latched and then passed on as the page of the connected channel; a value
 * latched before Connect is not passed on.
 */
#include "platform/devices/dma_page_registers.h"

namespace sonotrace::platform {

void DmaPageRegisters::Connect(uint16_t offset, Dma8237::Channel& channel) {
  channels_[offset % kLatches] = &channel;
}

uint8_t DmaPageRegisters::ReadPort(uint16_t offset) { return latches_[offset % kLatches]; }

void DmaPageRegisters::WritePort(uint16_t offset, uint8_t value) {
  latches_[offset % kLatches] = value;
  if (Dma8237::Channel* channel = channels_[offset % kLatches]) channel->SetPage(value);
}

}  // namespace sonotrace::platform
