// The keyboard as the BIOS keyboard interrupt sees it: keys arrive from the host already as
// BIOS key words, wait in the controller, and each raises the keyboard IRQ until the BIOS
// handler has taken it. So keys enter the BIOS ring only when interrupts are taken, as on
// the real machine, never in the middle of a program's own change of the ring pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/core/irq_line.h"

namespace sonotrace::platform {

class Keyboard {
 public:
  // Keys the controller holds before it drops new ones (the real one holds far fewer).
  static constexpr std::size_t kMaxWaitingKeys = 64;

  explicit Keyboard(IrqLine& irq);

  // A key from the host. Returns false when the controller is full and the key is lost.
  bool Press(uint16_t bios_key);
  // The BIOS handler's read of the next key; raises the IRQ again while more wait.
  std::optional<uint16_t> Take();
  std::size_t waiting() const { return waiting_.size(); }

 private:
  void Pulse();
  IrqLine& irq_;
  std::deque<uint16_t> waiting_;
};

}  // namespace sonotrace::platform
