/*
 * Dispatches port reads and writes through a table with one slot per port, holding the device and
 * the offset it is to see. Map and Unmap only rewrite slots; these hold plain pointers, so a
 * device must outlive its mapping.
 */
#include "platform/core/port_bus.h"

#include <stdexcept>

namespace sonotrace::platform {

PortBus::PortBus(DebugLog& log) : log_(log) {}

void PortBus::Map(uint16_t first, uint16_t count, PortDevice& device) {
  // The sum is computed as int, so 0xFFFF + 2 is 0x10001 and is caught instead of wrapping.
  if (first + count > kPortCount) throw std::out_of_range("port range beyond 0xFFFF");
  for (uint16_t i = 0; i < count; ++i) slots_[first + i] = Slot{&device, i};
}

void PortBus::Unmap(uint16_t first, uint16_t count) {
  if (first + count > kPortCount) throw std::out_of_range("port range beyond 0xFFFF");
  for (uint16_t i = 0; i < count; ++i) slots_[first + i] = Slot{};
}

uint8_t PortBus::Read(uint16_t port) {
  const Slot& slot = slots_[port];
  if (slot.device == nullptr) {
    log_.Report("read of unmapped port " + Hex(port));
    return kFloatingBus;
  }
  return slot.device->ReadPort(slot.offset);
}

void PortBus::Write(uint16_t port, uint8_t value) {
  const Slot& slot = slots_[port];
  if (slot.device == nullptr) {
    log_.Report("write to unmapped port " + Hex(port));
    return;
  }
  slot.device->WritePort(slot.offset, value);
}

}  // namespace sonotrace::platform
