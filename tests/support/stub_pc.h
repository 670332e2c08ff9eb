// THE stub PC of the unit tests: a Pc with "nothing there" defaults. It has 1 MiB of plain
// RAM with an empty BIOS keyboard ring, the interrupt flag, a vector table and registered
// handlers that a test calls as interrupts; ports read 0xFF, DOS finds nothing and refuses
// to create, the video BIOS and the clock show nothing, there is no mouse driver, and
// Terminate throws ProgramTermination as the machine does. A test double derives from it
// and overrides only what its tests need (FakePc: real DOS files; ScriptedPc: scripted
// ports with a trace; RecordingPc: devices at port ranges).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"

namespace sonotrace::test_support {

class StubPc : public platform::Pc {
 public:
  static constexpr std::size_t kRamBytes = 0x100000;   // conventional memory and upper area
  static constexpr uint16_t kHandlerSegment = 0xF000;  // where registered handlers "live"

  StubPc();

  // The RAM, for tests that set or read it without going through the Pc.
  std::vector<uint8_t> ram;

  // Puts a key word (scan code high, character low) into the BIOS keyboard ring, which
  // PeekKey reads as the BIOS does.
  void PressKey(uint16_t key);
  // Calls the handler a vector points at, as the processor takes an interrupt: with the
  // interrupt flag clear, restored afterwards.
  void Interrupt(uint8_t vector);
  // How many handlers were given an address.
  std::size_t handler_count() const { return handlers_.size(); }

  // --- platform::Pc ---
  uint8_t In(uint16_t) override { return 0xFF; }
  void Out(uint16_t, uint8_t) override {}
  void DisableInterrupts() override { interrupts_enabled_ = false; }
  void EnableInterrupts() override { interrupts_enabled_ = true; }
  bool InterruptsEnabled() const override { return interrupts_enabled_; }
  void Idle() override {}
  bool HasCpuid() override { return true; }
  uint32_t CpuidFeatures() override { return 1u << 23; }  // MMX
  uint8_t ReadByte(uint32_t physical) override { return ram.at(physical); }
  void WriteByte(uint32_t physical, uint8_t value) override { ram.at(physical) = value; }
  // Byte by byte through the two calls above, so that a double watching them sees every byte.
  void ReadWriteRun(uint32_t from, uint32_t to, int32_t stride, uint32_t count,
                    uint8_t value) override {
    for (uint32_t i = 0; i < count; ++i) {
      ReadByte(from + i * static_cast<uint32_t>(stride));
      WriteByte(to + i * static_cast<uint32_t>(stride), value);
    }
  }
  std::span<uint8_t> Ram(uint32_t physical, std::size_t length) override;
  uint16_t ProgramSegment() override { return 0x1000; }
  platform::FarPointer GetVector(uint8_t vector) override { return vectors_[vector]; }
  void SetVector(uint8_t vector, platform::FarPointer handler) override {
    vectors_[vector] = handler;
  }
  platform::FarPointer RegisterHandler(platform::InterruptHandler handler) override;
  platform::DosStatus MakeDirectory(std::string_view) override {
    return {platform::kDosAccessDenied};
  }
  platform::DosStatus RemoveDirectory(std::string_view) override {
    return {platform::kDosPathNotFound};
  }
  platform::DosResult<uint16_t> CreateFile(std::string_view, uint8_t) override {
    return {platform::kDosAccessDenied, 0};
  }
  platform::DosResult<uint16_t> OpenFile(std::string_view, platform::DosOpenMode) override {
    return {platform::kDosFileNotFound, 0};
  }
  platform::DosResult<uint16_t> ReadFile(uint16_t, std::span<uint8_t>) override {
    return {platform::kDosInvalidHandle, 0};
  }
  platform::DosResult<uint16_t> WriteFile(uint16_t, std::span<const uint8_t>) override {
    return {platform::kDosInvalidHandle, 0};
  }
  platform::DosResult<uint32_t> SeekFile(uint16_t, int32_t, platform::DosSeekOrigin) override {
    return {platform::kDosInvalidHandle, 0};
  }
  platform::DosStatus CloseFile(uint16_t) override { return {platform::kDosInvalidHandle}; }
  platform::DosStatus DeleteFile(std::string_view) override { return {platform::kDosFileNotFound}; }
  platform::DosResult<std::string> FindFirst(std::string_view, uint8_t) override {
    return {platform::kDosNoMoreFiles, {}};
  }
  platform::DosResult<std::string> FindNext() override { return {platform::kDosNoMoreFiles, {}}; }
  [[noreturn]] void Terminate(uint8_t exit_code) override {
    throw platform::ProgramTermination{exit_code};
  }
  void SetVideoMode(uint8_t) override {}
  void LoadGraphicsFont(std::span<const uint8_t>, uint8_t, uint8_t) override {}
  void SetCursor(uint8_t, uint8_t) override {}
  void WriteCharacter(uint8_t, uint8_t, uint16_t) override {}
  void Teletype(uint8_t, uint8_t) override {}
  void WriteString(uint8_t, uint8_t, uint8_t, std::string_view) override {}
  void WritePixel(uint16_t, uint16_t, uint8_t) override {}
  uint8_t ReadPixel(uint16_t, uint16_t) override { return 0; }
  // Reads the BIOS ring straight from RAM (a doubles' memory trace does not see the BIOS).
  std::optional<uint16_t> PeekKey() override;
  std::optional<platform::RtcTime> ReadRtcTime() override { return platform::RtcTime{}; }
  std::optional<platform::RtcDate> ReadRtcDate() override { return platform::RtcDate{}; }
  void Wait(uint32_t) override {}
  uint16_t MouseReset() override { return 0; }  // no driver
  void MouseShow() override {}
  void MouseHide() override {}
  void MouseSetPosition(uint16_t, uint16_t) override {}
  void MouseSetGraphicsPointer(int16_t, int16_t, std::span<const uint16_t, 32>) override {}
  void MouseSetEventHandler(uint16_t, platform::MouseEventHandler) override {}
  bool QuitRequested() override { return false; }

 protected:
  uint16_t RamWord(uint32_t physical) const {
    return static_cast<uint16_t>(ram.at(physical) | ram.at(physical + 1) << 8);
  }
  void SetRamWord(uint32_t physical, uint16_t value) {
    ram.at(physical) = static_cast<uint8_t>(value);
    ram.at(physical + 1) = static_cast<uint8_t>(value >> 8);
  }

 private:
  bool interrupts_enabled_ = true;
  std::array<platform::FarPointer, 256> vectors_{};
  std::vector<platform::InterruptHandler> handlers_;
};

}  // namespace sonotrace::test_support
