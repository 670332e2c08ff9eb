// A DMA channel of an 8237 controller over a byte array of physical memory, for device
// tests: base and current address and count, the page boundary wrap, terminal count with
// auto-initialise reload or self-masking, and the direction of its mode byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/dma_channel.h"

namespace sonotrace::test_support {

class FakeDmaChannel : public platform::DmaChannel {
 public:
  enum class Direction { kWriteToMemory, kReadFromMemory };

  // A 16-bit channel (5..7) counts words and wraps within 128 KiB; an 8-bit one counts
  // bytes and wraps within 64 KiB.
  FakeDmaChannel(std::vector<uint8_t>& memory, bool sixteen_bit);

  // As a program sets the channel up: the buffer's physical address and the transfer
  // length in the channel's units (the count register gets length - 1). Leaves it unmasked.
  void Program(uint32_t physical_address, uint32_t length_units, Direction direction,
               bool auto_init);
  void Mask() { masked_ = true; }
  void Unmask() { masked_ = false; }

  bool Ready() const override { return programmed_ && !masked_; }
  std::size_t WriteToMemory(std::span<const uint8_t> bytes) override;
  std::size_t ReadFromMemory(std::span<uint8_t> bytes) override;
  bool TakeTerminalCount() override;

  bool masked() const { return masked_; }
  int64_t bytes_moved() const { return bytes_moved_; }
  int terminal_counts() const { return terminal_counts_; }
  // Transfers asked for in the other direction than the mode byte says.
  int direction_mismatches() const { return direction_mismatches_; }
  // The physical address of the next byte.
  uint32_t CurrentAddress() const;

 private:
  // Moves one unit (a byte, or a word as two bytes) at the current address.
  void Step();

  std::vector<uint8_t>& memory_;
  bool sixteen_bit_ = false;
  bool programmed_ = false;
  bool masked_ = true;
  bool auto_init_ = false;
  Direction direction_ = Direction::kWriteToMemory;
  uint32_t page_base_ = 0;     // the address bits above the wrapping part
  uint32_t base_address_ = 0;  // in units, within the page
  uint32_t base_count_ = 0;    // length - 1
  uint32_t address_ = 0;
  uint32_t count_ = 0;
  bool terminal_count_ = false;
  int terminal_counts_ = 0;
  int64_t bytes_moved_ = 0;
  int direction_mismatches_ = 0;
};

}  // namespace sonotrace::test_support
