// A device that answers memory accesses in a range of physical addresses (the VGA window).
#pragma once

#include <cstdint>

namespace sonotrace::platform {

class MemoryDevice {
 public:
  virtual ~MemoryDevice() = default;
  virtual uint8_t ReadMemory(uint32_t offset) = 0;
  virtual void WriteMemory(uint32_t offset, uint8_t value) = 0;
  // For i = 0 .. count - 1: ReadMemory(from + i * stride), then WriteMemory(to + i * stride,
  // value). A device may do it faster; the result must be the same. (Not inlined where the
  // compiler guesses the device: that would weigh on every run handed to the VGA.)
  [[gnu::noinline]] virtual void ReadWriteRun(uint32_t from, uint32_t to, int32_t stride,
                                              uint32_t count, uint8_t value) {
    for (uint32_t i = 0; i < count; ++i) {
      ReadMemory(from + i * static_cast<uint32_t>(stride));
      WriteMemory(to + i * static_cast<uint32_t>(stride), value);
    }
  }
};

}  // namespace sonotrace::platform
