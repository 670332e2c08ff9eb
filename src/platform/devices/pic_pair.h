// The two 8259s of an AT: the slave's output drives the master's input 2 (the cascade), so
// IRQ 8..15 reach the processor through master input 2, and both controllers take part in
// the acknowledge and the end of interrupt.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/devices/pic8259.h"

namespace sonotrace::platform {

class PicPair {
 public:
  static constexpr int kLines = 16;

  PicPair(Pic8259& master, Pic8259& slave, int cascade_input);

  // The IRQ (0..15) the processor would take next, if any.
  std::optional<int> Pending() const;
  // Acknowledges the pending IRQ and returns its vector; nothing when none is pending.
  std::optional<uint8_t> Acknowledge();
  // Drives IRQ `line` (0..15).
  void SetLine(int line, bool level);

  Pic8259& master() { return master_; }
  Pic8259& slave() { return slave_; }

 private:
  uint8_t CascadeRequest() const;

  Pic8259& master_;
  Pic8259& slave_;
  int cascade_input_ = 2;
};

}  // namespace sonotrace::platform
