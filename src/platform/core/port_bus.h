// The I/O port space: ranges of ports mapped onto devices, each device seeing offsets from
// the first port of its range. An unmapped port reads 0xFF (nothing drives the bus) and is
// reported in the debug log, as is a write to it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/debug_log.h"
#include "platform/core/port_device.h"

namespace sonotrace::platform {

class PortBus {
 public:
  static constexpr uint8_t kFloatingBus = 0xFF;  // value read where no device answers
  static constexpr int kPortCount = 0x10000;

  explicit PortBus(DebugLog& log);

  // Maps `count` ports from `first` onto `device`; a later mapping replaces an earlier one
  // port by port. Throws std::out_of_range when the range leaves the port space.
  void Map(uint16_t first, uint16_t count, PortDevice& device);
  void Unmap(uint16_t first, uint16_t count);

  uint8_t Read(uint16_t port);
  void Write(uint16_t port, uint8_t value);
  bool IsMapped(uint16_t port) const { return slots_[port].device != nullptr; }

 private:
  struct Slot {
    PortDevice* device = nullptr;
    uint16_t offset = 0;
  };
  DebugLog& log_;
  std::vector<Slot> slots_ = std::vector<Slot>(kPortCount);
};

}  // namespace sonotrace::platform
