/*
 * Turns a channel number into controller and channel ports, then writes one transfer's set-up to
 * them. The channel stays masked while its address, page and count change, so it cannot run on
 * half-written values. Units follow the channel: bytes on the first controller, words on the
 * second.
 */
#include "audio/dma.h"

namespace sonotrace {
namespace {

struct ControllerPorts {
  uint16_t mask;
  uint16_t mode;
  uint16_t flip_flop_clear;
};
constexpr ControllerPorts kFirstController = {0x0A, 0x0B, 0x0C};
constexpr ControllerPorts kSecondController = {0xD4, 0xD6, 0xD8};
constexpr uint8_t kMaskChannelBit = 0x04;  // set in a mask write: the channel is masked

struct ChannelPorts {
  uint16_t address;
  uint16_t count;
  uint16_t page;
};

// Channel 1 gives ports 0x02, 0x03 and page 0x83; channel 5 gives 0xC4, 0xC6 and 0x8B. The last
// page port of each chain is for channels 3 and 7, so channels 2 and 4 must not be passed.
ChannelPorts PortsOf(uint16_t channel) {
  const uint16_t local = channel % 4;
  if (IsSixteenBitDmaChannel(channel)) {
    const uint16_t address = static_cast<uint16_t>(0xC0 + 4 * local);
    const uint16_t page = channel == 5 ? 0x8B : channel == 6 ? 0x89 : 0x8A;
    return {address, static_cast<uint16_t>(address + 2), page};
  }
  const uint16_t address = static_cast<uint16_t>(2 * local);
  const uint16_t page = channel == 0 ? 0x87 : channel == 1 ? 0x83 : 0x82;
  return {address, static_cast<uint16_t>(address + 1), page};
}

}  // namespace

void ProgramDma(Program& program, uint16_t channel, uint8_t mode, uint32_t physical_address,
                uint16_t count) {
  platform::Pc& pc = program.pc;
  const bool sixteen_bit = IsSixteenBitDmaChannel(channel);
  const ControllerPorts& controller = sixteen_bit ? kSecondController : kFirstController;
  const ChannelPorts ports = PortsOf(channel);
  const uint8_t local = static_cast<uint8_t>(channel % 4);
  // The second controller counts in words and takes the word address, bits 1..16.
  const uint32_t address = sixteen_bit ? physical_address >> 1 : physical_address;
  // The controller takes the count less one; a count of 0 would wrap to 0xFFFF, a transfer of
  // 65,536 units.
  const uint16_t last = static_cast<uint16_t>(count - 1);

  pc.Out(controller.mask, static_cast<uint8_t>(kMaskChannelBit | local));
  // Any write here resets the byte flip-flop, whatever its value; the address and count writes
  // below rely on it to go low byte first.
  pc.Out(controller.flip_flop_clear, mode);
  pc.Out(controller.mode, static_cast<uint8_t>(mode + local));
  pc.Out(ports.address, static_cast<uint8_t>(address));
  pc.Out(ports.address, static_cast<uint8_t>(address >> 8));
  // The page comes from the unshifted address: on a 16-bit channel, 0x12340 gives word address
  // 0x91A0 and page 0x01.
  pc.Out(ports.page, static_cast<uint8_t>(physical_address >> 16));
  pc.Out(ports.count, static_cast<uint8_t>(last));
  pc.Out(ports.count, static_cast<uint8_t>(last >> 8));
  pc.Out(controller.mask, local);
}

void MaskCardDma(Program& program) {
  const HardwareConfig& hardware = program.hardware;
  if (hardware.dma16_channel != hardware.dma8_channel) {
    program.pc.Out(kSecondController.mask,
                   static_cast<uint8_t>(kMaskChannelBit | (hardware.dma16_channel % 4)));
  } else {
    program.pc.Out(kFirstController.mask,
                   static_cast<uint8_t>(kMaskChannelBit | hardware.dma8_channel));
  }
}

}  // namespace sonotrace
