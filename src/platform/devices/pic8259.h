// One 8259 programmable interrupt controller, as the PC BIOS sets it up: edge-triggered
// inputs, fixed priority (input 0 highest), normal end of interrupt. Port offset 0 takes
// ICW1, OCW2 and OCW3 and reads the request or in-service register (chosen by OCW3); offset
// 1 takes the mask (OCW1) and the rest of an initialisation sequence, and reads the mask.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>

#include "platform/core/debug_log.h"
#include "platform/core/irq_line.h"
#include "platform/core/port_device.h"

namespace sonotrace::platform {

class Pic8259 : public PortDevice {
 public:
  static constexpr int kInputs = 8;

  // An input pin as a device's interrupt line sees it.
  class Input : public IrqLine {
   public:
    Input(Pic8259& pic, int line) : pic_(pic), line_(line) {}
    void Raise() override { pic_.SetInput(line_, true); }
    void Lower() override { pic_.SetInput(line_, false); }

   private:
    Pic8259& pic_;
    int line_ = 0;
  };

  Pic8259(const char* name, uint8_t vector_base, uint8_t initial_mask, DebugLog& log);

  uint8_t ReadPort(uint16_t offset) override;
  void WritePort(uint16_t offset, uint8_t value) override;

  IrqLine& input(int line) { return inputs_[static_cast<std::size_t>(line)]; }
  // Drives an input; a rising edge latches a request.
  void SetInput(int line, bool level);

  // The input to serve next: the highest-priority unmasked request above every input in
  // service. `extra_requests` are ORed into the request register (the slave's output on the
  // cascade input).
  // (Inline: the machine asks at every service call.)
  std::optional<int> Pending(uint8_t extra_requests = 0) const {
    const int line = PendingLine(extra_requests);
    if (line < 0) return std::nullopt;
    return line;
  }
  // Pending() as a number, -1 for none.
  int PendingLine(uint8_t extra_requests = 0) const {
    return FirstToServeLine(static_cast<uint8_t>((irr_ | extra_requests) & ~imr_), isr_);
  }
  // Whether an unmasked request is latched (whatever is in service).
  bool HasUnmaskedRequest() const { return (irr_ & ~imr_) != 0; }
  // The lowest-numbered candidate, unless an input in service is at or below its number.
  static std::optional<int> FirstToServe(uint8_t candidates, uint8_t in_service) {
    const int line = FirstToServeLine(candidates, in_service);
    if (line < 0) return std::nullopt;
    return line;
  }
  // FirstToServe as a number, -1 for none: a bit scan of each register.
  static int FirstToServeLine(uint8_t candidates, uint8_t in_service) {
    if (candidates == 0) return -1;
    const int line = std::countr_zero(candidates);
    // countr_zero of 0 is 8: nothing in service blocks no line.
    return std::countr_zero(in_service) <= line ? -1 : line;
  }
  // The processor's acknowledge: the request moves to in-service; returns the vector.
  uint8_t Acknowledge(int line);
  // Non-specific end of interrupt: clears the highest-priority in-service bit.
  void EndOfInterrupt();

  uint8_t request_register() const { return irr_; }
  uint8_t in_service_register() const { return isr_; }
  uint8_t mask() const { return imr_; }
  uint8_t vector_base() const { return vector_base_; }

 private:
  // OCW2 bits 7..5 (rotate, specific, end of interrupt).
  static constexpr uint8_t kOcw2NonSpecificEoi = 0x20;
  static constexpr uint8_t kOcw2SpecificEoi = 0x60;
  static constexpr uint8_t kIcw1Bit = 0x10;  // offset 0, bit 4: start of initialisation
  static constexpr uint8_t kOcw3Bit = 0x08;  // offset 0, bit 3 (bit 4 clear): OCW3
  static constexpr uint8_t kOcw3ReadRegister = 0x02;
  static constexpr uint8_t kOcw3ReadInService = 0x01;
  static constexpr uint8_t kOcw3Poll = 0x04;
  static constexpr uint8_t kOcw3SpecialMask = 0x40;
  static constexpr uint8_t kIcw1NeedsIcw4 = 0x01;
  static constexpr uint8_t kIcw1Single = 0x02;

  void WriteCommand(uint8_t value);
  void WriteData(uint8_t value);

  const char* name_ = "";
  DebugLog& log_;
  std::array<Input, kInputs> inputs_;
  uint8_t irr_ = 0;
  uint8_t isr_ = 0;
  uint8_t imr_ = 0xFF;
  uint8_t levels_ = 0;  // current level of each input, for edge detection
  uint8_t vector_base_ = 0;
  bool read_in_service_ = false;
  // Initialisation: the ICW expected next on offset 1 (0 when none).
  int next_icw_ = 0;
  bool expect_icw3_ = false;
  bool expect_icw4_ = false;
};

}  // namespace sonotrace::platform
