#include "support/scripted_pc.h"

#include <cstdio>

namespace sonotrace::test_support {
namespace {

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

constexpr uint32_t kBiosDataFirst = 0x400;
constexpr uint32_t kBiosDataEnd = 0x500;

}  // namespace

ScriptedPc::ScriptedPc() : ram(kRamBytes, 0) {}

void ScriptedPc::SetCommandTail(std::string_view characters) {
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

std::span<uint8_t> ScriptedPc::Ram(uint32_t physical, std::size_t length) {
  return std::span<uint8_t>(ram).subspan(physical, length);
}

platform::FarPointer ScriptedPc::GetVector(uint8_t /*vector*/) { return {}; }
void ScriptedPc::SetVector(uint8_t /*vector*/, platform::FarPointer /*handler*/) {}
platform::FarPointer ScriptedPc::RegisterHandler(platform::InterruptHandler /*handler*/) {
  return {};
}

platform::DosStatus ScriptedPc::MakeDirectory(std::string_view /*path*/) {
  return {platform::kDosAccessDenied};
}
platform::DosStatus ScriptedPc::RemoveDirectory(std::string_view /*path*/) {
  return {platform::kDosPathNotFound};
}
platform::DosResult<uint16_t> ScriptedPc::CreateFile(std::string_view /*path*/,
                                                     uint8_t /*attributes*/) {
  return {platform::kDosAccessDenied, 0};
}
platform::DosResult<uint16_t> ScriptedPc::OpenFile(std::string_view /*path*/,
                                                   platform::DosOpenMode /*mode*/) {
  return {platform::kDosFileNotFound, 0};
}
platform::DosResult<uint16_t> ScriptedPc::ReadFile(uint16_t /*handle*/,
                                                   std::span<uint8_t> /*destination*/) {
  return {platform::kDosInvalidHandle, 0};
}
platform::DosResult<uint16_t> ScriptedPc::WriteFile(uint16_t /*handle*/,
                                                    std::span<const uint8_t> /*source*/) {
  return {platform::kDosInvalidHandle, 0};
}
platform::DosResult<uint32_t> ScriptedPc::SeekFile(uint16_t /*handle*/, int32_t /*offset*/,
                                                   platform::DosSeekOrigin /*origin*/) {
  return {platform::kDosInvalidHandle, 0};
}
platform::DosStatus ScriptedPc::CloseFile(uint16_t /*handle*/) {
  return {platform::kDosInvalidHandle};
}
platform::DosStatus ScriptedPc::DeleteFile(std::string_view /*path*/) {
  return {platform::kDosFileNotFound};
}
platform::DosResult<std::string> ScriptedPc::FindFirst(std::string_view /*pattern*/,
                                                       uint8_t /*attributes*/) {
  return {platform::kDosNoMoreFiles, {}};
}
platform::DosResult<std::string> ScriptedPc::FindNext() { return {platform::kDosNoMoreFiles, {}}; }

void ScriptedPc::Terminate(uint8_t exit_code) {
  trace.push_back("terminate " + std::to_string(exit_code));
  throw platform::ProgramTermination{exit_code};
}

void ScriptedPc::SetVideoMode(uint8_t /*mode*/) {}
void ScriptedPc::LoadGraphicsFont(std::span<const uint8_t> /*glyphs*/, uint8_t /*bytes_per_char*/,
                                  uint8_t /*rows*/) {}

void ScriptedPc::SetCursor(uint8_t row, uint8_t column) {
  cursor_row = row;
  cursor_column = column;
}

void ScriptedPc::WriteCharacter(uint8_t /*character*/, uint8_t /*colour*/, uint16_t /*count*/) {}

void ScriptedPc::Teletype(uint8_t character, uint8_t colour) {
  if (teletype_text.empty()) {
    teletype_start_row = cursor_row;
    teletype_start_column = cursor_column;
  }
  teletype_text.push_back(static_cast<char>(character));
  teletype_colours.push_back(colour);
}

void ScriptedPc::WriteString(uint8_t /*row*/, uint8_t /*column*/, uint8_t /*colour*/,
                             std::string_view /*text*/) {}
void ScriptedPc::WritePixel(uint16_t /*x*/, uint16_t /*y*/, uint8_t /*colour*/) {}
uint8_t ScriptedPc::ReadPixel(uint16_t /*x*/, uint16_t /*y*/) { return 0; }

void ScriptedPc::MouseSetGraphicsPointer(int16_t /*hot_x*/, int16_t /*hot_y*/,
                                         std::span<const uint16_t, 32> /*masks*/) {}

void ScriptedPc::MouseSetEventHandler(uint16_t event_mask, platform::MouseEventHandler handler) {
  mouse_handler_calls.push_back({event_mask, static_cast<bool>(handler)});
}

}  // namespace sonotrace::test_support
