// The DMA page registers: a bank of latches beside the DMA controllers that supply the
// address bits above the controllers' 16. The board wires each latch to one channel (the
// machine gives the wiring); the other latches are plain storage (diagnostic codes, delays).
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/port_device.h"
#include "platform/devices/dma8237.h"

namespace sonotrace::platform {

class DmaPageRegisters : public PortDevice {
 public:
  static constexpr int kLatches = 16;

  // Connects latch `offset` to a channel.
  void Connect(uint16_t offset, Dma8237::Channel& channel);

  uint8_t ReadPort(uint16_t offset) override;
  void WritePort(uint16_t offset, uint8_t value) override;

 private:
  std::array<uint8_t, kLatches> latches_{};
  std::array<Dma8237::Channel*, kLatches> channels_{};
};

}  // namespace sonotrace::platform
