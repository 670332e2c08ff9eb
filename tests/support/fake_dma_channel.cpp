/*
 * Imitates a DMA channel for device tests. Program loads the base and current registers and
 * unmasks the channel; WriteToMemory and ReadFromMemory then call Step after each unit until the
 * span is used up or the channel masks itself. The end of the buffer sets a flag that
 * TakeTerminalCount reads and clears, while the totals run on across Program calls.
 */
#include "support/fake_dma_channel.h"

namespace sonotrace::test_support {
namespace {
constexpr uint32_t kUnitsPerPage = 0x10000;  // 64 Ki bytes or 64 Ki words
}  // namespace

FakeDmaChannel::FakeDmaChannel(std::vector<uint8_t>& memory, bool sixteen_bit)
    : memory_(memory), sixteen_bit_(sixteen_bit) {}

void FakeDmaChannel::Program(uint32_t physical_address, uint32_t length_units, Direction direction,
                             bool auto_init) {
  const uint32_t unit_address = sixteen_bit_ ? physical_address >> 1 : physical_address;
  // Physical address 0x2FFFE on a 16-bit channel is unit 0x17FFF: page base 0x10000, base address
  // 0x7FFF. Only the lower part counts up.
  page_base_ = unit_address & ~(kUnitsPerPage - 1);
  base_address_ = unit_address & (kUnitsPerPage - 1);
  base_count_ = (length_units - 1) & 0xFFFF;
  address_ = base_address_;
  count_ = base_count_;
  direction_ = direction;
  auto_init_ = auto_init;
  programmed_ = true;
  masked_ = false;
  terminal_count_ = false;
}

uint32_t FakeDmaChannel::CurrentAddress() const {
  const uint32_t unit = page_base_ | address_;
  return sixteen_bit_ ? unit << 1 : unit;
}

void FakeDmaChannel::Step() {
  address_ = (address_ + 1) & (kUnitsPerPage - 1);
  // The count starts at length - 1 and is tested before the decrement: length 4 counts 3, 2, 1, 0,
  // and the fourth unit ends the transfer.
  if (count_ == 0) {
    terminal_count_ = true;
    ++terminal_counts_;
    if (auto_init_) {
      address_ = base_address_;
      count_ = base_count_;
    } else {
      masked_ = true;
    }
    return;
  }
  --count_;
}

std::size_t FakeDmaChannel::WriteToMemory(std::span<const uint8_t> bytes) {
  if (!Ready()) return 0;
  if (direction_ != Direction::kWriteToMemory) {
    ++direction_mismatches_;
    return 0;
  }
  const std::size_t unit_bytes = sixteen_bit_ ? 2 : 1;
  std::size_t done = 0;
  // Only whole units move: 5 bytes on a 16-bit channel return 4. With auto-init the loop carries
  // on from the buffer's start.
  while (done + unit_bytes <= bytes.size() && Ready()) {
    const uint32_t at = CurrentAddress();
    for (std::size_t b = 0; b < unit_bytes; ++b) memory_.at(at + b) = bytes[done + b];
    done += unit_bytes;
    Step();
  }
  bytes_moved_ += static_cast<int64_t>(done);
  return done;
}

std::size_t FakeDmaChannel::ReadFromMemory(std::span<uint8_t> bytes) {
  if (!Ready()) return 0;
  if (direction_ != Direction::kReadFromMemory) {
    ++direction_mismatches_;
    return 0;
  }
  const std::size_t unit_bytes = sixteen_bit_ ? 2 : 1;
  std::size_t done = 0;
  while (done + unit_bytes <= bytes.size() && Ready()) {
    const uint32_t at = CurrentAddress();
    for (std::size_t b = 0; b < unit_bytes; ++b) bytes[done + b] = memory_.at(at + b);
    done += unit_bytes;
    Step();
  }
  bytes_moved_ += static_cast<int64_t>(done);
  return done;
}

bool FakeDmaChannel::TakeTerminalCount() {
  const bool reached = terminal_count_;
  terminal_count_ = false;
  return reached;
}

}  // namespace sonotrace::test_support
