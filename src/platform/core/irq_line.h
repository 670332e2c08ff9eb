// One interrupt request line from a device to the interrupt controllers. The controllers
// take a request on the line's rising edge (edge-triggered, as the PC's 8259s are set up).
#pragma once

namespace sonotrace::platform {

class IrqLine {
 public:
  virtual ~IrqLine() = default;
  virtual void Raise() = 0;
  virtual void Lower() = 0;
};

}  // namespace sonotrace::platform
