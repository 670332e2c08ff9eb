// A device that answers memory accesses in a range of physical addresses (the VGA window).
#pragma once

#include <cstdint>

namespace sonotrace::platform {

class MemoryDevice {
 public:
  virtual ~MemoryDevice() = default;
  virtual uint8_t ReadMemory(uint32_t offset) = 0;
  virtual void WriteMemory(uint32_t offset, uint8_t value) = 0;
};

}  // namespace sonotrace::platform
