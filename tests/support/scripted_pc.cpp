/*
 * Turns program calls into text lines and recorded fields that a test can compare. Port accesses,
 * interrupt flag changes, BIOS data area bytes and termination share one trace, so their relative
 * order can be checked; cursor, teletype and mouse-handler calls are kept apart from it.
 */
#include "support/scripted_pc.h"

#include <cstdio>

namespace sonotrace::test_support {
namespace {

// The digit count is a minimum: with 2, port 0x40 gives "40" and 0x3CE gives "3CE".
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

constexpr uint32_t kBiosDataFirst = 0x400;
constexpr uint32_t kBiosDataEnd = 0x500;

}  // namespace

void ScriptedPc::SetCommandTail(std::string_view characters) {
  // Segment 0x1000 puts the length byte at 0x10080. The length leaves out the closing CR, so two
  // characters store 2 and place the CR at 0x10083.
  const uint32_t tail = (static_cast<uint32_t>(program_segment) << 4) + 0x80;
  ram[tail] = static_cast<uint8_t>(characters.size());
  for (std::size_t i = 0; i < characters.size(); ++i) {
    ram[tail + 1 + i] = static_cast<uint8_t>(characters[i]);
  }
  ram[tail + 1 + characters.size()] = '\r';
}

uint8_t ScriptedPc::In(uint16_t port) {
  trace.push_back("in " + Hex(port, 2));
  return on_in ? on_in(port) : 0xFF;
}

void ScriptedPc::Out(uint16_t port, uint8_t value) {
  trace.push_back("out " + Hex(port, 2) + " " + Hex(value, 2));
  if (on_out) on_out(port, value);
}

void ScriptedPc::DisableInterrupts() {
  trace.push_back("cli");
  interrupts_enabled = false;
}

void ScriptedPc::EnableInterrupts() {
  trace.push_back("sti");
  interrupts_enabled = true;
}

uint8_t ScriptedPc::ReadByte(uint32_t physical) {
  // Other addresses stay out of the trace but are still read; one past the end of RAM makes at()
  // throw.
  if (physical >= kBiosDataFirst && physical < kBiosDataEnd) {
    trace.push_back("read " + Hex(physical, 4));
  }
  return ram.at(physical);
}

void ScriptedPc::WriteByte(uint32_t physical, uint8_t value) {
  if (physical >= kBiosDataFirst && physical < kBiosDataEnd) {
    trace.push_back("write " + Hex(physical, 4) + " " + Hex(value, 2));
  }
  ram.at(physical) = value;
}

void ScriptedPc::Terminate(uint8_t exit_code) {
  trace.push_back("terminate " + std::to_string(exit_code));
  // Throwing unwinds the program to the test, so the trace line has to be added first.
  throw platform::ProgramTermination{exit_code};
}

void ScriptedPc::SetCursor(uint8_t row, uint8_t column) {
  cursor_row = row;
  cursor_column = column;
}

void ScriptedPc::Teletype(uint8_t character, uint8_t colour) {
  // Emptying teletype_text makes the next character record a new start. Teletype leaves the cursor
  // fields where SetCursor put them.
  if (teletype_text.empty()) {
    teletype_start_row = cursor_row;
    teletype_start_column = cursor_column;
  }
  teletype_text.push_back(static_cast<char>(character));
  teletype_colours.push_back(colour);
}

void ScriptedPc::MouseSetEventHandler(uint16_t event_mask, platform::MouseEventHandler handler) {
  mouse_handler_calls.push_back({event_mask, static_cast<bool>(handler)});
}

}  // namespace sonotrace::test_support
