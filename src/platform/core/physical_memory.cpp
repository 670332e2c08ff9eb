/*
 * Routes accesses to the first MiB either to RAM or to the device whose range holds the address.
 * Map fills the range list and keeps the ranges disjoint, so an address has at most one owner; the
 * lookups walk that list. Single bytes go through Read and Write, which wrap the address, while
 * WriteBlock and Ram check their bounds and throw instead. Words and dwords are built from bytes,
 * low half at the lower address.
 */
#include "platform/core/physical_memory.h"

#include <algorithm>
#include <stdexcept>

namespace sonotrace::platform {

void PhysicalMemory::Map(uint32_t first, uint32_t size, MemoryDevice& device) {
  // Subtracting from the limit keeps the test free of 32-bit overflow: with first 0xA0000, sizes
  // up to 0x60000 pass.
  if (size == 0 || first >= kSizeBytes || size > kSizeBytes - first) {
    throw std::out_of_range("memory-mapped range beyond 1 MiB");
  }
  for (const Range& range : ranges_) {
    // Half-open ranges: one may start exactly where another ends.
    if (first < range.first + range.size && range.first < first + size) {
      throw std::invalid_argument("memory-mapped ranges overlap");
    }
  }
  ranges_.push_back(Range{first, size, &device});
}

void PhysicalMemory::WriteBlock(uint32_t physical, std::span<const uint8_t> bytes) {
  if (physical > kSizeBytes || bytes.size() > kSizeBytes - physical) {
    throw std::out_of_range("memory block beyond 1 MiB");
  }
  for (const Range& range : ranges_) {
    // One overlapping byte is enough to send the whole block through Write, which then picks RAM
    // or device per byte.
    if (!bytes.empty() && physical < range.first + range.size &&
        range.first < physical + bytes.size()) {
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        Write(physical + static_cast<uint32_t>(i), bytes[i]);
      }
      return;
    }
  }
  std::copy(bytes.begin(), bytes.end(), ram_.begin() + physical);
}

void PhysicalMemory::ReadWriteRun(uint32_t from, uint32_t to, int32_t stride, uint32_t count,
                                  uint8_t value) {
  if (count == 0) return;
  const uint32_t first_read = from & kAddressMask;
  const uint32_t first_written = to & kAddressMask;
  // The span is the signed distance from the first byte to the last: stride -80 and count 3 give
  // -160.
  if (const Range* range = RangeOfRun(first_read, first_written, int64_t{stride} * (count - 1))) {
    range->device->ReadWriteRun(first_read - range->first, first_written - range->first, stride,
                                count, value);
    return;
  }
  // The unmasked addresses can go on as they are, since Read and Write wrap each one.
  ReadWriteByBytes(from, to, stride, count, value);
}

const PhysicalMemory::Range* PhysicalMemory::RangeOfRun(uint32_t first_read, uint32_t first_written,
                                                        int64_t span) const {
  // Both columns inside, without wrapping (in 64 bits): from the lowest byte of either to
  // the highest.
  const int64_t lowest = int64_t{std::min(first_read, first_written)} + std::min<int64_t>(span, 0);
  const int64_t highest = int64_t{std::max(first_read, first_written)} + std::max<int64_t>(span, 0);
  for (const Range& range : ranges_) {
    if (lowest >= range.first && highest < int64_t{range.first} + range.size) return &range;
  }
  return nullptr;
}

void PhysicalMemory::ReadWriteByBytes(uint32_t from, uint32_t to, int32_t stride, uint32_t count,
                                      uint8_t value) {
  for (uint32_t i = 0; i < count; ++i) {
    Read(from + i * static_cast<uint32_t>(stride));
    Write(to + i * static_cast<uint32_t>(stride), value);
  }
}

uint16_t PhysicalMemory::ReadWord(uint32_t physical) {
  // At 0xFFFFF the high byte comes from address 0, because Read wraps.
  return static_cast<uint16_t>(Read(physical) | (Read(physical + 1) << 8));
}

void PhysicalMemory::WriteWord(uint32_t physical, uint16_t value) {
  Write(physical, static_cast<uint8_t>(value));
  Write(physical + 1, static_cast<uint8_t>(value >> 8));
}

uint32_t PhysicalMemory::ReadDword(uint32_t physical) {
  return ReadWord(physical) | (static_cast<uint32_t>(ReadWord(physical + 2)) << 16);
}

void PhysicalMemory::WriteDword(uint32_t physical, uint32_t value) {
  WriteWord(physical, static_cast<uint16_t>(value));
  WriteWord(physical + 2, static_cast<uint16_t>(value >> 16));
}

std::span<uint8_t> PhysicalMemory::Ram(uint32_t physical, std::size_t length) {
  if (physical > kSizeBytes || length > kSizeBytes - physical) {
    throw std::out_of_range("RAM block beyond 1 MiB");
  }
  for (const Range& range : ranges_) {
    // An empty block touches no byte, so it passes even inside a device's range.
    if (length > 0 && physical < range.first + range.size && range.first < physical + length) {
      throw std::out_of_range("RAM block overlaps a memory-mapped device");
    }
  }
  return std::span<uint8_t>(ram_.data() + physical, length);
}

}  // namespace sonotrace::platform
