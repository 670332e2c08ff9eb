// A PC for port-level tests of program code: it records every port access, answers port
// reads from devices attached at port ranges (or 0xFF, as an empty bus does), keeps 1 MiB of
// memory, the interrupt flag and the vector table, and advances the BIOS tick count by one
// on every Idle. It delivers no interrupts of its own; a test calls the handler it wants.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/core/port_device.h"
#include "platform/pc.h"

namespace sonotrace::test_support {

struct PortAccess {
  bool write = false;
  uint16_t port = 0;
  uint8_t value = 0;
  friend bool operator==(const PortAccess&, const PortAccess&) = default;
};

class RecordingPc : public platform::Pc {
 public:
  RecordingPc();

  // Port accesses from `first` to `first + count - 1` go to `device` at offset port - first.
  void Attach(uint16_t first, uint16_t count, platform::PortDevice& device);
  // Ports whose reads return the last value written (latches such as the PIC masks).
  void SetLatch(uint16_t port, uint8_t value);

  const std::vector<PortAccess>& log() const { return log_; }
  void ClearLog() { log_.clear(); }
  // The values written to `port`, in order.
  std::vector<uint8_t> WritesTo(uint16_t port) const;
  // Whether the interrupt flag was clear at every access of the log from `from` on.
  bool InterruptsOffThroughout(std::size_t from, std::size_t to) const;

  void SetKey(std::optional<uint16_t> key) { key_ = key; }
  void SetTicks(uint32_t ticks);
  // Runs on every Idle after the tick count has advanced (tests raise their events here).
  std::function<void()> on_idle;
  // How many times a handler was given an address.
  std::size_t handler_count() const { return handlers_.size(); }
  // Calls the handler a vector points at, as the processor takes an interrupt.
  void Interrupt(uint8_t vector);

  // platform::Pc
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  void DisableInterrupts() override { interrupts_enabled_ = false; }
  void EnableInterrupts() override { interrupts_enabled_ = true; }
  bool InterruptsEnabled() const override { return interrupts_enabled_; }
  void Idle() override;
  bool HasCpuid() override { return true; }
  uint32_t CpuidFeatures() override { return 1u << 23; }
  uint8_t ReadByte(uint32_t physical) override { return memory_.at(physical); }
  void WriteByte(uint32_t physical, uint8_t value) override { memory_.at(physical) = value; }
  std::span<uint8_t> Ram(uint32_t physical, std::size_t length) override;
  uint16_t ProgramSegment() override { return 0x1000; }
  platform::FarPointer GetVector(uint8_t vector) override { return vectors_[vector]; }
  void SetVector(uint8_t vector, platform::FarPointer handler) override {
    vectors_[vector] = handler;
  }
  platform::FarPointer RegisterHandler(platform::InterruptHandler handler) override;
  platform::DosStatus MakeDirectory(std::string_view) override { return Unused(); }
  platform::DosStatus RemoveDirectory(std::string_view) override { return Unused(); }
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
  platform::DosStatus CloseFile(uint16_t) override { return Unused(); }
  platform::DosStatus DeleteFile(std::string_view) override { return Unused(); }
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
  std::optional<uint16_t> PeekKey() override { return key_; }
  std::optional<platform::RtcTime> ReadRtcTime() override { return platform::RtcTime{}; }
  std::optional<platform::RtcDate> ReadRtcDate() override { return platform::RtcDate{}; }
  void Wait(uint32_t) override {}
  uint16_t MouseReset() override { return 0; }
  void MouseShow() override {}
  void MouseHide() override {}
  void MouseSetPosition(uint16_t, uint16_t) override {}
  void MouseSetGraphicsPointer(int16_t, int16_t, std::span<const uint16_t, 32>) override {}
  void MouseSetEventHandler(uint16_t, platform::MouseEventHandler) override {}
  bool QuitRequested() override { return false; }

 private:
  static platform::DosStatus Unused() { return {platform::kDosInvalidFunction}; }
  struct Range {
    uint16_t first = 0;
    uint16_t count = 0;
    platform::PortDevice* device = nullptr;
  };
  struct Latch {
    uint16_t port = 0;
    uint8_t value = 0;
  };
  Range* Find(uint16_t port);

  std::vector<uint8_t> memory_ = std::vector<uint8_t>(0x100000, 0);
  std::array<platform::FarPointer, 256> vectors_{};
  std::vector<platform::InterruptHandler> handlers_;
  std::vector<Range> ranges_;
  std::vector<Latch> latches_;
  std::vector<PortAccess> log_;
  std::vector<bool> log_interrupts_;
  std::optional<uint16_t> key_;
  bool interrupts_enabled_ = true;
};

}  // namespace sonotrace::test_support
