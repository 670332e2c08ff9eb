// The BIOS keyboard ring in the data area: 16 words from 0040:001E, a head word (the next
// key to read) and a tail word (where the next key goes), both offsets in segment 0x0040.
// One slot always stays free, so the ring holds at most 15 keys. The program empties the
// ring by writing the tail equal to the head; it reads the pointers directly, so the ring
// lives only in memory and every operation reads the pointers afresh.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/core/physical_memory.h"

namespace sonotrace::platform {

class KeyboardBuffer {
 public:
  explicit KeyboardBuffer(PhysicalMemory& memory);

  // Appends a key as the keyboard interrupt does; false when the ring is full.
  bool Push(uint16_t bios_key);
  // The key at the head, which stays (keyboard service 0x01).
  std::optional<uint16_t> Peek();
  // Removes and returns the key at the head (keyboard service 0x00).
  std::optional<uint16_t> Pop();
  int size();

 private:
  static uint16_t Next(uint16_t pointer);
  // Head and tail, or nothing (and the ring reset to empty) when a program left them
  // outside the buffer or odd, so that no access can leave the ring.
  bool ReadPointers(uint16_t& head, uint16_t& tail);

  PhysicalMemory& memory_;
};

}  // namespace sonotrace::platform
