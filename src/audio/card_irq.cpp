/*
 * Routes the card's interrupt through the PC's two interrupt controllers; CardControllerLine
 * decides which controller and input the mask and end-of-interrupt code use. The vector has to be
 * set before the line is unmasked, or an interrupt could reach the old handler. Inside a handler,
 * the card is acknowledged before the end of interrupt.
 */
#include "audio/card_irq.h"

#include "audio/dsp.h"
#include "audio/mixer.h"

namespace sonotrace {
namespace {

constexpr uint8_t kStatus16BitTransfer = 0x02;  // interrupt status: a 16-bit transfer

struct MaskBit {
  uint16_t port;
  uint8_t bit;
};

MaskBit MaskBitOf(const HardwareConfig& hardware) {
  const uint16_t line = CardControllerLine(hardware);
  if (line >= 8) return {kSecondPicMaskPort, static_cast<uint8_t>(1u << (line - 8))};
  return {kFirstPicMaskPort, static_cast<uint8_t>(1u << line)};
}

}  // namespace

uint16_t CardControllerLine(const HardwareConfig& hardware) {
  return hardware.irq_line == kCascadeLine ? kRedirectedIrq2 : hardware.irq_line;
}

void HookCardInterrupt(Program& program, platform::FarPointer handler) {
  program.pc.SetVector(program.hardware.irq_vector, handler);
}

void UnmaskCardIrq(Program& program) {
  const MaskBit mask = MaskBitOf(program.hardware);
  const uint8_t old = program.pc.In(mask.port);
  program.pc.Out(mask.port, static_cast<uint8_t>(old & ~mask.bit));
}

void MaskCardIrq(Program& program) {
  const MaskBit mask = MaskBitOf(program.hardware);
  const uint8_t old = program.pc.In(mask.port);
  program.pc.Out(mask.port, static_cast<uint8_t>(old | mask.bit));
}

void AcknowledgeCardInterrupt(Program& program) {
  const uint8_t status = ReadMixer(program, kMixerInterruptStatus);
  const uint16_t port =
      (status & kStatus16BitTransfer) != 0 ? kDspAck16BitPort : kDspReadStatusPort;
  // The read itself is the acknowledgement, so its value is dropped.
  program.pc.In(static_cast<uint16_t>(program.hardware.base_port + port));
}

void EndOfInterrupt(Program& program) {
  program.pc.Out(kFirstPicCommandPort, kNonSpecificEoi);
  // The second controller reaches the CPU through the first, so its lines need both commands.
  if (CardControllerLine(program.hardware) >= 8) {
    program.pc.Out(kSecondPicCommandPort, kNonSpecificEoi);
  }
}

}  // namespace sonotrace
