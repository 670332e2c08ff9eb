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
  std::optional<int> Pending() const {
    const int line = PendingLine();
    if (line < 0) return std::nullopt;
    return line;
  }
  // Pending() as a number, -1 for none. (Inline, as Acknowledge: the machine asks at every
  // service call, and mostly no request is latched at all.)
  int PendingLine() const {
    if (!master_.HasUnmaskedRequest() && !slave_.HasUnmaskedRequest()) return -1;
    // The slave's INT output stays up while it has a request to offer.
    const int slave_line = slave_.PendingLine();
    const int master_line = master_.PendingLine(slave_line >= 0 ? cascade_bit_ : 0);
    if (master_line != cascade_input_ || slave_line < 0) return master_line;
    return Pic8259::kInputs + slave_line;
  }
  // Acknowledges the pending IRQ and returns its vector; nothing when none is pending.
  std::optional<uint8_t> Acknowledge() {
    const int line = PendingLine();
    if (line < 0) return std::nullopt;
    return AcknowledgeLine(line);
  }
  // Drives IRQ `line` (0..15).
  void SetLine(int line, bool level);

  Pic8259& master() { return master_; }
  Pic8259& slave() { return slave_; }

 private:
  // The acknowledge of `line`, the pending IRQ: at both controllers for a slave line.
  uint8_t AcknowledgeLine(int line);

  Pic8259& master_;
  Pic8259& slave_;
  int cascade_input_ = 2;
  uint8_t cascade_bit_ = 0x04;
};

}  // namespace sonotrace::platform
