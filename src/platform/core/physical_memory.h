// Conventional memory: the first MiB of physical addresses, as a real-mode program reaches
// it. Ranges can be handed to memory-mapped devices (the VGA window at A0000); everything
// else is plain RAM. Addresses wrap at 1 MiB, as on a PC with the A20 gate closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/memory_device.h"

namespace sonotrace::platform {

class PhysicalMemory {
 public:
  static constexpr uint32_t kSizeBytes = 0x100000;
  static constexpr uint32_t kAddressMask = kSizeBytes - 1;

  // Hands [first, first + size) to `device`, which sees offsets from `first`. Throws
  // std::out_of_range beyond 1 MiB or std::invalid_argument over an existing range.
  void Map(uint32_t first, uint32_t size, MemoryDevice& device);

  // In the header: every byte the program reads or writes passes here.
  uint8_t Read(uint32_t physical) {
    physical &= kAddressMask;
    if (const Range* range = Find(physical)) {
      return range->device->ReadMemory(physical - range->first);
    }
    return ram_[physical];
  }
  void Write(uint32_t physical, uint8_t value) {
    physical &= kAddressMask;
    if (const Range* range = Find(physical)) {
      range->device->WriteMemory(physical - range->first, value);
      return;
    }
    ram_[physical] = value;
  }
  // For i = 0 .. count - 1: Read(from + i * stride), then Write(to + i * stride, value); in
  // one call to the device when both columns lie inside its range.
  void ReadWriteRun(uint32_t from, uint32_t to, int32_t stride, uint32_t count, uint8_t value);
  uint16_t ReadWord(uint32_t physical);
  void WriteWord(uint32_t physical, uint16_t value);
  uint32_t ReadDword(uint32_t physical);
  void WriteDword(uint32_t physical, uint32_t value);
  // `bytes` from `physical` on, as that many Write calls would leave them (a device's range
  // gets its bytes one by one); plain RAM in one copy. Must not pass the first MiB.
  void WriteBlock(uint32_t physical, std::span<const uint8_t> bytes);

  // Direct access to plain RAM. Throws std::out_of_range when the block leaves the first MiB
  // or overlaps a device's range: a program buffer must never silently alias the VGA window.
  std::span<uint8_t> Ram(uint32_t physical, std::size_t length);

 private:
  struct Range {
    uint32_t first = 0;
    uint32_t size = 0;
    MemoryDevice* device = nullptr;
  };
  // The device's range that holds all bytes of both columns of a run, or none.
  const Range* RangeOfRun(uint32_t first_read, uint32_t first_written, int64_t span) const;
  // A run that leaves a device's range, byte by byte. Out of line, so that a run handed to
  // the device costs few instructions.
  [[gnu::noinline]] void ReadWriteByBytes(uint32_t from, uint32_t to, int32_t stride,
                                          uint32_t count, uint8_t value);
  const Range* Find(uint32_t physical) const {
    for (const Range& range : ranges_) {
      if (physical - range.first < range.size) return &range;
    }
    return nullptr;
  }

  std::vector<uint8_t> ram_ = std::vector<uint8_t>(kSizeBytes, 0);
  std::vector<Range> ranges_;
};

}  // namespace sonotrace::platform
