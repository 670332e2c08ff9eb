// A device on the I/O port bus. It decodes offsets relative to its own base; only the
// machine's wiring knows absolute port numbers.
#pragma once

#include <cstdint>

namespace sonotrace::platform {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t ReadPort(uint16_t offset) = 0;
  virtual void WritePort(uint16_t offset, uint8_t value) = 0;
};

}  // namespace sonotrace::platform
