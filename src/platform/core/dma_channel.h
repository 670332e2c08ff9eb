// One channel of the DMA controllers as a device sees it. The controller decides the
// address, the direction (from its mode byte), the count and what happens at terminal count
// (auto-initialise reloads; otherwise the channel masks itself). A 16-bit channel moves
// words; the device still passes bytes (an even number of them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace sonotrace::platform {

class DmaChannel {
 public:
  virtual ~DmaChannel() = default;
  // True when the channel will move data (unmasked and programmed).
  virtual bool Ready() const = 0;
  // Device to memory ("write" transfers). Returns the bytes accepted; stops early at
  // terminal count of a single-cycle transfer or when the channel is masked.
  virtual std::size_t WriteToMemory(std::span<const uint8_t> bytes) = 0;
  // Memory to device ("read" transfers). Returns the bytes delivered.
  virtual std::size_t ReadFromMemory(std::span<uint8_t> bytes) = 0;
  // True once the channel has reached terminal count since it was last programmed or
  // since the last call (the flag is cleared by reading it).
  virtual bool TakeTerminalCount() = 0;
};

}  // namespace sonotrace::platform
