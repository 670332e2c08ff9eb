/*
 * Device lines enter through SetInput, which latches rising edges as requests; Acknowledge moves a
 * request into service and yields its vector, and an end-of-interrupt command takes it out. Port
 * writes drive the mask, the register choice and the initialisation sequence.
 */
#include "platform/devices/pic8259.h"

#include <string>

namespace sonotrace::platform {

Pic8259::Pic8259(const char* name, uint8_t vector_base, uint8_t initial_mask, DebugLog& log)
    : name_(name),
      log_(log),
      inputs_{Input(*this, 0), Input(*this, 1), Input(*this, 2), Input(*this, 3),
              Input(*this, 4), Input(*this, 5), Input(*this, 6), Input(*this, 7)},
      imr_(initial_mask),
      vector_base_(vector_base) {}

void Pic8259::SetInput(int line, bool level) {
  const uint8_t bit = static_cast<uint8_t>(1u << line);
  // Only a low-to-high change requests: raising a line that is already high adds nothing, and
  // lowering it leaves a latched request standing.
  if (level && !(levels_ & bit)) irr_ |= bit;
  levels_ = level ? (levels_ | bit) : (levels_ & ~bit);
}

uint8_t Pic8259::Acknowledge(int line) {
  const uint8_t bit = static_cast<uint8_t>(1u << line);
  irr_ &= ~bit;
  isr_ |= bit;
  return static_cast<uint8_t>(vector_base_ + line);
}

void Pic8259::EndOfInterrupt() {
  // Scans from input 0, the highest priority: with inputs 1 and 4 in service, only 1 is cleared.
  for (int line = 0; line < kInputs; ++line) {
    const uint8_t bit = static_cast<uint8_t>(1u << line);
    if (isr_ & bit) {
      isr_ &= ~bit;
      return;
    }
  }
}

uint8_t Pic8259::ReadPort(uint16_t offset) {
  if (offset == 0) return read_in_service_ ? isr_ : irr_;
  return imr_;
}

void Pic8259::WritePort(uint16_t offset, uint8_t value) {
  if (offset == 0) {
    WriteCommand(value);
  } else {
    WriteData(value);
  }
}

void Pic8259::WriteCommand(uint8_t value) {
  if (value & kIcw1Bit) {
    // ICW1: a new initialisation clears the mask and in-service state.
    irr_ = 0;
    isr_ = 0;
    imr_ = 0;
    read_in_service_ = false;
    next_icw_ = 2;
    // ICW1 0x11 makes offset 1 expect ICW2, ICW3 and ICW4 in turn; after 0x12 it expects ICW2
    // alone, then takes masks again.
    expect_icw3_ = !(value & kIcw1Single);
    expect_icw4_ = (value & kIcw1NeedsIcw4) != 0;
    return;
  }
  if (value & kOcw3Bit) {
    if (value & (kOcw3Poll | kOcw3SpecialMask)) {
      log_.Report(std::string(name_) + " interrupt controller: unsupported OCW3 " + Hex(value));
    }
    if (value & kOcw3ReadRegister) read_in_service_ = (value & kOcw3ReadInService) != 0;
    return;
  }
  // OCW2
  const uint8_t command = value & 0xE0;
  if (command == kOcw2NonSpecificEoi) {
    EndOfInterrupt();
  } else if (command == kOcw2SpecificEoi) {
    isr_ &= static_cast<uint8_t>(~(1u << (value & 0x07)));
  } else {
    log_.Report(std::string(name_) + " interrupt controller: unsupported OCW2 " + Hex(value));
  }
}

void Pic8259::WriteData(uint8_t value) {
  switch (next_icw_) {
    case 2:
      // The low three bits are dropped because Acknowledge adds the input number: base 0x70 and
      // input 2 give vector 0x72.
      vector_base_ = value & 0xF8;
      next_icw_ = expect_icw3_ ? 3 : (expect_icw4_ ? 4 : 0);
      return;
    case 3:
      next_icw_ = expect_icw4_ ? 4 : 0;
      return;
    case 4:
      next_icw_ = 0;
      return;
    default:
      imr_ = value;
  }
}

}  // namespace sonotrace::platform
