/*
 * Models the controller's registers and lets devices move data through its four channels. Port
 * writes are decoded to a register number and set up a channel's address, count, mode and mask; a
 * device then calls WriteToMemory or ReadFromMemory, which run until the buffer is used up or the
 * channel stops being Ready. The terminal count is reached in StepTransfer, which either reloads
 * the channel or masks it. The byte flip-flop and the status bits are shared by the channels.
 */
#include "platform/devices/dma8237.h"

#include <algorithm>
#include <string>

namespace sonotrace::platform {

// Each channel keeps a reference to this controller, so the channels of a copied or moved object
// would still act on the old one.
Dma8237::Dma8237(const char* name, Width width, uint8_t port_shift, PhysicalMemory& memory,
                 DebugLog& log)
    : name_(name),
      width_(width),
      port_shift_(port_shift),
      memory_(memory),
      log_(log),
      channels_{Channel(*this, 0), Channel(*this, 1), Channel(*this, 2), Channel(*this, 3)} {}

void Dma8237::Report(const std::string& what) {
  log_.Report(std::string(name_) + " DMA controller: " + what);
}

uint8_t Dma8237::ReadPort(uint16_t offset) {
  // With a shift of 1, offset 0x16 is register 11 and odd offsets decode to nothing; with 0 the
  // mask is empty and offsets are register numbers.
  if (offset & ((1u << port_shift_) - 1)) {
    Report("read of undecoded port offset " + Hex(offset));
    return 0xFF;
  }
  return ReadRegister(static_cast<uint8_t>(offset >> port_shift_));
}

void Dma8237::WritePort(uint16_t offset, uint8_t value) {
  if (offset & ((1u << port_shift_) - 1)) {
    Report("write to undecoded port offset " + Hex(offset));
    return;
  }
  WriteRegister(static_cast<uint8_t>(offset >> port_shift_), value);
}

uint8_t Dma8237::ReadRegister(uint8_t reg) {
  if (reg < 8) {
    // Even registers are addresses and odd ones counts, in channel order: register 5 is the count
    // of channel 2.
    Channel& ch = channels_[reg >> 1];
    const uint16_t value = (reg & 1) ? ch.current_count_ : ch.current_address_;
    const uint8_t byte =
        flip_flop_high_ ? static_cast<uint8_t>(value >> 8) : static_cast<uint8_t>(value);
    // One flip-flop serves all eight registers, so a lone byte access swaps the halves for the
    // next one, whichever channel it is for.
    flip_flop_high_ = !flip_flop_high_;
    return byte;
  }
  if (reg == kRegStatusCommand) {
    uint8_t requests = 0;
    for (int i = 0; i < kChannels; ++i) {
      // These bits say that a channel could transfer, not that a device is asking: channel 2 being
      // Ready gives 0x40.
      if (channels_[i].Ready()) requests |= static_cast<uint8_t>(0x10u << i);
    }
    const uint8_t status = status_terminal_counts_ | requests;
    status_terminal_counts_ = 0;
    return status;
  }
  Report("read of unsupported register " + std::to_string(reg));
  return 0xFF;
}

void Dma8237::WriteRegister(uint8_t reg, uint8_t value) {
  if (reg < 8) {
    Channel& ch = channels_[reg >> 1];
    uint16_t& base = (reg & 1) ? ch.base_count_ : ch.base_address_;
    uint16_t& current = (reg & 1) ? ch.current_count_ : ch.current_address_;
    // Each write replaces one half and keeps the other: 0x34 then 0x12 gives 0x1234.
    base = flip_flop_high_ ? static_cast<uint16_t>((base & 0x00FF) | (value << 8))
                           : static_cast<uint16_t>((base & 0xFF00) | value);
    current = base;
    flip_flop_high_ = !flip_flop_high_;
    ch.terminal_count_for_device_ = false;
    return;
  }
  switch (reg) {
    case kRegStatusCommand:
      // 0 is the PC's setting; anything else (memory-to-memory, controller disable,
      // compressed timing, priorities) is not modelled.
      if (value != 0) Report("unsupported command " + Hex(value));
      return;
    case kRegRequest:
      Report("unsupported software request " + Hex(value));
      return;
    case kRegSingleMask:
      channels_[value & 0x03].masked_ = (value & kSingleMaskSet) != 0;
      return;
    case kRegMode: {
      Channel& ch = channels_[value & kModeChannelMask];
      ch.mode_ = value;
      // A mode of 0 is valid, so a separate flag tells a programmed channel from an untouched one.
      ch.mode_written_ = true;
      if ((value & kModeTransferMask) == kModeTransferMask &&
          (value & kModeKindMask) != kModeCascade) {
        Report("illegal transfer type in mode " + Hex(value));
      }
      return;
    }
    case kRegClearFlipFlop:
      flip_flop_high_ = false;
      return;
    case kRegMasterClear:
      MasterClear();
      return;
    case kRegClearMasks:
      for (Channel& ch : channels_) ch.masked_ = false;
      return;
    case kRegWriteAllMasks:
      for (int i = 0; i < kChannels; ++i) channels_[i].masked_ = (value >> i) & 1;
      return;
    default:
      return;
  }
}

void Dma8237::MasterClear() {
  flip_flop_high_ = false;
  status_terminal_counts_ = 0;
  for (Channel& ch : channels_) ch.masked_ = true;
}

bool Dma8237::Channel::Ready() const {
  return !masked_ && mode_written_ && (mode_ & kModeKindMask) != kModeCascade;
}

bool Dma8237::Channel::StepTransfer() {
  if (!Ready()) return false;
  current_address_ = static_cast<uint16_t>(current_address_ + ((mode_ & kModeDecrement) ? -1 : 1));
  // The test sees the count before the decrement, so a count of N moves N + 1 units; a count of 0
  // moves one and leaves 0xFFFF.
  if (current_count_-- == 0) {
    // Terminal count: the count has rolled over from 0.
    controller_.status_terminal_counts_ |= static_cast<uint8_t>(1u << index_);
    terminal_count_for_device_ = true;
    if (mode_ & kModeAutoInitialise) {
      current_address_ = base_address_;
      current_count_ = base_count_;
    } else {
      // Masking makes Ready false, which ends the caller's loop even if part of its buffer is
      // left.
      masked_ = true;
    }
  }
  return true;
}

// Returns the bytes taken, which can be fewer than offered. Verify mode steps the channel and
// counts the bytes but stores nothing.
std::size_t Dma8237::Channel::WriteToMemory(std::span<const uint8_t> bytes) {
  const uint8_t transfer = mode_ & kModeTransferMask;
  if (transfer != kModeWriteToMemory && transfer != kModeVerify) {
    if (Ready() && !bytes.empty()) {
      controller_.Report("channel " + std::to_string(index_) +
                         " asked to write memory but programmed as " + Hex(mode_));
    }
    return 0;
  }
  const std::size_t unit = controller_.width_ == Width::kBytes ? 1 : 2;
  // A device's usual chunk, counting up and short of the terminal count and of the page
  // wrap, is one block: the first step of the loop below, taken straight.
  const std::size_t units = bytes.size() / unit;
  // With a count of 99, at most 99 units go as a block and leave the count at 0; the hundredth
  // must pass through StepTransfer to raise the terminal count.
  if (transfer == kModeWriteToMemory && (mode_ & kModeDecrement) == 0 && Ready() &&
      units * unit == bytes.size() && units > 0 && units <= current_count_ &&
      units <= std::size_t{0x10000} - current_address_) {
    const uint32_t address = NextPhysicalAddress();
    if (address + bytes.size() <= PhysicalMemory::kSizeBytes) {
      controller_.memory_.WriteBlock(address, bytes);
      current_address_ = static_cast<uint16_t>(current_address_ + units);
      current_count_ = static_cast<uint16_t>(current_count_ - units);
      return bytes.size();
    }
  }
  std::size_t moved = 0;
  // An odd byte left over on a word channel is not taken; after an auto-initialise the loop goes
  // on from the base address.
  while (moved + unit <= bytes.size() && Ready()) {
    const uint32_t address = NextPhysicalAddress();
    // Counting up, short of the terminal count and of the address's wrap, the units lie side
    // by side in memory: one block instead of a step per unit. The step that reaches the
    // terminal count, and all others, go the unit-by-unit way below.
    const std::size_t run =
        transfer == kModeWriteToMemory && (mode_ & kModeDecrement) == 0
            ? std::min<std::size_t>({(bytes.size() - moved) / unit, current_count_,
                                     std::size_t{0x10000} - current_address_})
            : 0;
    if (run > 0 && address + run * unit <= PhysicalMemory::kSizeBytes) {
      controller_.memory_.WriteBlock(address, bytes.subspan(moved, run * unit));
      current_address_ = static_cast<uint16_t>(current_address_ + run);
      current_count_ = static_cast<uint16_t>(current_count_ - run);
      moved += run * unit;
      continue;
    }
    if (transfer == kModeWriteToMemory) {
      if (address + unit > PhysicalMemory::kSizeBytes) {
        // The data is dropped, but the channel still steps and the bytes count as moved.
        controller_.Report("transfer beyond the first MiB at " + Hex(address));
      } else {
        for (std::size_t i = 0; i < unit; ++i) {
          controller_.memory_.Write(address + static_cast<uint32_t>(i), bytes[moved + i]);
        }
      }
    }
    StepTransfer();
    moved += unit;
  }
  return moved;
}

// Unlike WriteToMemory, this refuses verify mode and goes unit by unit throughout.
std::size_t Dma8237::Channel::ReadFromMemory(std::span<uint8_t> bytes) {
  const uint8_t transfer = mode_ & kModeTransferMask;
  if (transfer != kModeReadFromMemory) {
    if (Ready() && !bytes.empty()) {
      controller_.Report("channel " + std::to_string(index_) +
                         " asked to read memory but programmed as " + Hex(mode_));
    }
    return 0;
  }
  const std::size_t unit = controller_.width_ == Width::kBytes ? 1 : 2;
  std::size_t moved = 0;
  while (moved + unit <= bytes.size() && Ready()) {
    const uint32_t address = NextPhysicalAddress();
    for (std::size_t i = 0; i < unit; ++i) {
      const uint32_t at = address + static_cast<uint32_t>(i);
      // Nothing answers above the first MiB: the bus floats.
      bytes[moved + i] = at < PhysicalMemory::kSizeBytes ? controller_.memory_.Read(at) : 0xFF;
    }
    StepTransfer();
    moved += unit;
  }
  return moved;
}

// This flag is separate from the status bit, so a program reading the status register does not
// take the event from the device; several terminal counts between two calls give one true.
bool Dma8237::Channel::TakeTerminalCount() {
  const bool reached = terminal_count_for_device_;
  terminal_count_for_device_ = false;
  return reached;
}

}  // namespace sonotrace::platform
