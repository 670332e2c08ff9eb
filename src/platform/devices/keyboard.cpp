/*
 * Accepted keys queue in arrival order with one IRQ pulse each, and Take pulses again while keys
 * remain, so one pulse leads to the next.
 */
#include "platform/devices/keyboard.h"

namespace sonotrace::platform {

Keyboard::Keyboard(IrqLine& irq) : irq_(irq) {}

void Keyboard::Pulse() {
  irq_.Raise();
  irq_.Lower();
}

bool Keyboard::Press(uint16_t bios_key) {
  if (waiting_.size() >= kMaxWaitingKeys) return false;
  waiting_.push_back(bios_key);
  Pulse();
  return true;
}

std::optional<uint16_t> Keyboard::Take() {
  if (waiting_.empty()) return std::nullopt;
  const uint16_t key = waiting_.front();
  waiting_.pop_front();
  if (!waiting_.empty()) Pulse();
  return key;
}

}  // namespace sonotrace::platform
