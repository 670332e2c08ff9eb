// The interrupt vector table at physical address 0: 256 far pointers, offset word first.
#pragma once

#include <cstdint>

#include "platform/core/physical_memory.h"
#include "platform/pc.h"

namespace sonotrace::platform {

// Reads and writes vectors directly in physical memory and keeps no copy, so a vector changed by
// an ordinary memory write is what the next Get returns.
class InterruptVectorTable {
 public:
  static constexpr int kVectors = 256;
  static constexpr uint32_t kEntryBytes = 4;

  explicit InterruptVectorTable(PhysicalMemory& memory) : memory_(memory) {}

  FarPointer Get(uint8_t vector) {
    // Vector 0x21 has its offset word at 0x84 and its segment word at 0x86.
    const uint32_t at = vector * kEntryBytes;
    return FarPointer{memory_.ReadWord(at + 2), memory_.ReadWord(at)};
  }
  void Set(uint8_t vector, FarPointer handler) {
    const uint32_t at = vector * kEntryBytes;
    memory_.WriteWord(at, handler.offset);
    memory_.WriteWord(at + 2, handler.segment);
  }

 private:
  PhysicalMemory& memory_;
};

}  // namespace sonotrace::platform
