// Clears the interrupt flag for a scope and puts it back as it was, for the register
// sequences that an interrupt must not split (an index write and its data write).
#pragma once

#include "platform/pc.h"

namespace sonotrace {

class InterruptsOff {
 public:
  explicit InterruptsOff(platform::Pc& pc) : pc_(pc), were_enabled_(pc.InterruptsEnabled()) {
    pc_.DisableInterrupts();
  }
  ~InterruptsOff() {
    if (were_enabled_) pc_.EnableInterrupts();
  }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  platform::Pc& pc_;
  bool were_enabled_ = false;
};

}  // namespace sonotrace
