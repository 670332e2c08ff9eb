// One 8237 DMA controller with its four channels. The PC has two: the first moves bytes
// (channels 0..3, addresses within a 64 KiB page), the second moves words (channels 4..7,
// word addresses within a 128 KiB page, channel 4 the cascade from the first). Register
// numbers are the chip's 0..15; on the second controller the board puts them on every
// other port, which the machine's wiring undoes with `port_shift`.
//
// The page (address bits 16 and up) comes from the page registers, a separate latch on the
// board; the controller itself counts only the 16-bit address, so a transfer wraps within
// its page as the real chip does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/core/debug_log.h"
#include "platform/core/dma_channel.h"
#include "platform/core/physical_memory.h"
#include "platform/core/port_device.h"

namespace sonotrace::platform {

class Dma8237 : public PortDevice {
 public:
  enum class Width { kBytes, kWords };
  static constexpr int kChannels = 4;

  // Mode register fields (register 11).
  enum ModeBits : uint8_t {
    kModeChannelMask = 0x03,
    kModeTransferMask = 0x0C,
    kModeVerify = 0x00,
    kModeWriteToMemory = 0x04,
    kModeReadFromMemory = 0x08,
    kModeAutoInitialise = 0x10,
    kModeDecrement = 0x20,
    kModeKindMask = 0xC0,
    kModeCascade = 0xC0,
  };

  class Channel final : public DmaChannel {
   public:
    Channel(Dma8237& controller, int index) : controller_(controller), index_(index) {}
    bool Ready() const override;
    std::size_t WriteToMemory(std::span<const uint8_t> bytes) override;
    std::size_t ReadFromMemory(std::span<uint8_t> bytes) override;
    bool TakeTerminalCount() override;

    void SetPage(uint8_t page) { page_ = page; }
    uint8_t page() const { return page_; }
    uint8_t mode() const { return mode_; }
    bool masked() const { return masked_; }
    uint16_t base_address() const { return base_address_; }
    uint16_t base_count() const { return base_count_; }
    uint16_t current_address() const { return current_address_; }
    uint16_t current_count() const { return current_count_; }
    // The physical address of the next transfer unit. (Inline: every chunk asks.)
    uint32_t NextPhysicalAddress() const;

   private:
    friend class Dma8237;
    // Moves one unit (byte or word) at the current address and steps the channel. Returns
    // false when the channel cannot move it.
    bool StepTransfer();

    Dma8237& controller_;
    int index_ = 0;
    uint16_t base_address_ = 0;
    uint16_t base_count_ = 0;
    uint16_t current_address_ = 0;
    uint16_t current_count_ = 0;
    uint8_t page_ = 0;
    uint8_t mode_ = 0;
    bool mode_written_ = false;
    bool masked_ = true;
    bool terminal_count_for_device_ = false;
  };

  Dma8237(const char* name, Width width, uint8_t port_shift, PhysicalMemory& memory, DebugLog& log);

  uint8_t ReadPort(uint16_t offset) override;
  void WritePort(uint16_t offset, uint8_t value) override;

  Channel& channel(int index) { return channels_[static_cast<std::size_t>(index)]; }
  Width width() const { return width_; }

 private:
  enum Register : uint8_t {
    kRegStatusCommand = 8,
    kRegRequest = 9,
    kRegSingleMask = 10,
    kRegMode = 11,
    kRegClearFlipFlop = 12,
    kRegMasterClear = 13,  // read: temporary register
    kRegClearMasks = 14,
    kRegWriteAllMasks = 15,
  };
  static constexpr uint8_t kSingleMaskSet = 0x04;

  uint8_t ReadRegister(uint8_t reg);
  void WriteRegister(uint8_t reg, uint8_t value);
  void MasterClear();
  void Report(const std::string& what);

  const char* name_ = "";
  Width width_ = Width::kBytes;
  uint8_t port_shift_ = 0;
  PhysicalMemory& memory_;
  DebugLog& log_;
  std::array<Channel, kChannels> channels_;
  bool flip_flop_high_ = false;
  uint8_t status_terminal_counts_ = 0;  // status register bits 0..3, cleared by reading it
};

inline uint32_t Dma8237::Channel::NextPhysicalAddress() const {
  if (controller_.width_ == Width::kBytes) {
    return (static_cast<uint32_t>(page_) << 16) | current_address_;
  }
  // Word channels: the page register's bit 0 is not used; the word address is bits 1..16.
  return (static_cast<uint32_t>(page_ & 0xFE) << 16) |
         (static_cast<uint32_t>(current_address_) << 1);
}

}  // namespace sonotrace::platform
