// A test double of the PC for unit tests of program code: plain RAM, port accesses handed
// to the test (and traced), the teletype and mouse-handler calls recorded, Terminate
// throwing ProgramTermination as the machine does. Services a test does not script
// answer as "nothing there".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace sonotrace::test_support {

class ScriptedPc : public platform::Pc {
 public:
  static constexpr std::size_t kRamBytes = 1 << 20;

  ScriptedPc();

  // --- What the test scripts ---
  std::function<uint8_t(uint16_t port)> on_in;  // default: 0xFF
  std::function<void(uint16_t port, uint8_t value)> on_out;
  uint16_t program_segment = 0x1000;
  bool has_cpuid = true;
  uint32_t cpuid_features = 1u << 23;  // MMX
  uint16_t mouse_reset_answer = 0;     // no mouse driver

  // --- What the test reads back ---
  std::vector<uint8_t> ram;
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
  void Idle() override {}
  bool HasCpuid() override { return has_cpuid; }
  uint32_t CpuidFeatures() override { return cpuid_features; }
  uint8_t ReadByte(uint32_t physical) override;
  void WriteByte(uint32_t physical, uint8_t value) override;
  std::span<uint8_t> Ram(uint32_t physical, std::size_t length) override;
  uint16_t ProgramSegment() override { return program_segment; }
  platform::FarPointer GetVector(uint8_t vector) override;
  void SetVector(uint8_t vector, platform::FarPointer handler) override;
  platform::FarPointer RegisterHandler(platform::InterruptHandler handler) override;
  platform::DosStatus MakeDirectory(std::string_view path) override;
  platform::DosStatus RemoveDirectory(std::string_view path) override;
  platform::DosResult<uint16_t> CreateFile(std::string_view path, uint8_t attributes) override;
  platform::DosResult<uint16_t> OpenFile(std::string_view path,
                                         platform::DosOpenMode mode) override;
  platform::DosResult<uint16_t> ReadFile(uint16_t handle, std::span<uint8_t> destination) override;
  platform::DosResult<uint16_t> WriteFile(uint16_t handle,
                                          std::span<const uint8_t> source) override;
  platform::DosResult<uint32_t> SeekFile(uint16_t handle, int32_t offset,
                                         platform::DosSeekOrigin origin) override;
  platform::DosStatus CloseFile(uint16_t handle) override;
  platform::DosStatus DeleteFile(std::string_view path) override;
  platform::DosResult<std::string> FindFirst(std::string_view pattern, uint8_t attributes) override;
  platform::DosResult<std::string> FindNext() override;
  [[noreturn]] void Terminate(uint8_t exit_code) override;
  void SetVideoMode(uint8_t mode) override;
  void LoadGraphicsFont(std::span<const uint8_t> glyphs, uint8_t bytes_per_char,
                        uint8_t rows) override;
  void SetCursor(uint8_t row, uint8_t column) override;
  void WriteCharacter(uint8_t character, uint8_t colour, uint16_t count) override;
  void Teletype(uint8_t character, uint8_t colour) override;
  void WriteString(uint8_t row, uint8_t column, uint8_t colour, std::string_view text) override;
  void WritePixel(uint16_t x, uint16_t y, uint8_t colour) override;
  uint8_t ReadPixel(uint16_t x, uint16_t y) override;
  std::optional<uint16_t> PeekKey() override { return std::nullopt; }
  std::optional<platform::RtcTime> ReadRtcTime() override { return platform::RtcTime{}; }
  std::optional<platform::RtcDate> ReadRtcDate() override { return platform::RtcDate{}; }
  void Wait(uint32_t /*microseconds*/) override {}
  uint16_t MouseReset() override { return mouse_reset_answer; }
  void MouseShow() override {}
  void MouseHide() override {}
  void MouseSetPosition(uint16_t /*x*/, uint16_t /*y*/) override {}
  void MouseSetGraphicsPointer(int16_t hot_x, int16_t hot_y,
                               std::span<const uint16_t, 32> masks) override;
  void MouseSetEventHandler(uint16_t event_mask, platform::MouseEventHandler handler) override;
  bool QuitRequested() override { return false; }
};

}  // namespace sonotrace::test_support
