// The stub PC with scripted ports for unit tests of program code: port accesses handed to
// the test (and traced with the interrupt flag and the BIOS data area's bytes), the
// teletype and mouse-handler calls recorded. Everything else is StubPc's "nothing there".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "support/stub_pc.h"

namespace sonotrace::test_support {

class ScriptedPc : public StubPc {
 public:
  // --- What the test scripts ---
  std::function<uint8_t(uint16_t port)> on_in;  // default: 0xFF
  std::function<void(uint16_t port, uint8_t value)> on_out;
  uint16_t program_segment = 0x1000;
  bool has_cpuid = true;
  uint32_t cpuid_features = 1u << 23;  // MMX
  uint16_t mouse_reset_answer = 0;     // no mouse driver

  // --- What the test reads back (and `ram`) ---
  // "cli", "sti", "in 40", "out 43 34", "read 046C" (BIOS data area bytes only).
  std::vector<std::string> trace;
  bool interrupts_enabled = true;
  uint8_t cursor_row = 0;
  uint8_t cursor_column = 0;
  std::string teletype_text;              // every character written by the teletype
  std::vector<uint8_t> teletype_colours;  // one per character
  uint8_t teletype_start_row = 0xFF;      // the cursor when the first character came
  uint8_t teletype_start_column = 0xFF;
  struct MouseHandlerCall {
    uint16_t event_mask = 0;
    bool has_handler = false;
  };
  std::vector<MouseHandlerCall> mouse_handler_calls;

  // Writes a DOS command tail (length byte, characters, CR) into the program segment.
  void SetCommandTail(std::string_view characters);

  // --- platform::Pc ---
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  void DisableInterrupts() override;
  void EnableInterrupts() override;
  bool InterruptsEnabled() const override { return interrupts_enabled; }
  bool HasCpuid() override { return has_cpuid; }
  uint32_t CpuidFeatures() override { return cpuid_features; }
  uint8_t ReadByte(uint32_t physical) override;
  void WriteByte(uint32_t physical, uint8_t value) override;
  uint16_t ProgramSegment() override { return program_segment; }
  [[noreturn]] void Terminate(uint8_t exit_code) override;
  void SetCursor(uint8_t row, uint8_t column) override;
  void Teletype(uint8_t character, uint8_t colour) override;
  uint16_t MouseReset() override { return mouse_reset_answer; }
  void MouseSetEventHandler(uint16_t event_mask, platform::MouseEventHandler handler) override;
};

}  // namespace sonotrace::test_support
