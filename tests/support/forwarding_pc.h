// THE forwarding base of the tests: a Pc that hands every call on to another Pc (usually the
// assembled machine). A test derives from it and overrides only the few calls it watches or
// bends, calling ForwardingPc's version to go on; no test class repeats the whole interface.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/pc.h"

namespace sonotrace::test_support {

class ForwardingPc : public platform::Pc {
 public:
  // Keeps a reference and takes no ownership, so the target must outlive this object. The target
  // may itself be a ForwardingPc, which lets several overrides be stacked.
  explicit ForwardingPc(platform::Pc& target) : target_(target) {}

  // Calls made on the returned Pc go past the overrides of the derived class.
  platform::Pc& target() { return target_; }

  // Processor
  uint8_t In(uint16_t port) override { return target_.In(port); }
  void Out(uint16_t port, uint8_t value) override { target_.Out(port, value); }
  void DisableInterrupts() override { target_.DisableInterrupts(); }
  void EnableInterrupts() override { target_.EnableInterrupts(); }
  bool InterruptsEnabled() const override { return target_.InterruptsEnabled(); }
  void Idle() override { target_.Idle(); }
  void IdleNotEndedByTick() override { target_.IdleNotEndedByTick(); }
  bool HasCpuid() override { return target_.HasCpuid(); }
  uint32_t CpuidFeatures() override { return target_.CpuidFeatures(); }

  // Memory
  uint8_t ReadByte(uint32_t physical) override { return target_.ReadByte(physical); }
  void WriteByte(uint32_t physical, uint8_t value) override { target_.WriteByte(physical, value); }
  void ReadWriteRun(uint32_t from, uint32_t to, int32_t stride, uint32_t count,
                    uint8_t value) override {
    target_.ReadWriteRun(from, to, stride, count, value);
  }
  // Hands out the target's own span. Reading or writing through it calls no method, so an override
  // of ReadByte or WriteByte does not notice such accesses.
  std::span<uint8_t> Ram(uint32_t physical, std::size_t length) override {
    return target_.Ram(physical, length);
  }

  // DOS
  uint16_t ProgramSegment() override { return target_.ProgramSegment(); }
  platform::FarPointer GetVector(uint8_t vector) override { return target_.GetVector(vector); }
  void SetVector(uint8_t vector, platform::FarPointer handler) override {
    target_.SetVector(vector, handler);
  }
  // The handler is moved on to the target. An override that wants to wrap or keep it must do so
  // before calling this version.
  platform::FarPointer RegisterHandler(platform::InterruptHandler handler) override {
    return target_.RegisterHandler(std::move(handler));
  }
  platform::DosStatus MakeDirectory(std::string_view path) override {
    return target_.MakeDirectory(path);
  }
  platform::DosStatus RemoveDirectory(std::string_view path) override {
    return target_.RemoveDirectory(path);
  }
  platform::DosResult<uint16_t> CreateFile(std::string_view path, uint8_t attributes) override {
    return target_.CreateFile(path, attributes);
  }
  platform::DosResult<uint16_t> OpenFile(std::string_view path,
                                         platform::DosOpenMode mode) override {
    return target_.OpenFile(path, mode);
  }
  // The target fills the caller's buffer directly, so an override can look at the data just after
  // this version returns, and up to the count in the result.
  platform::DosResult<uint16_t> ReadFile(uint16_t handle, std::span<uint8_t> destination) override {
    return target_.ReadFile(handle, destination);
  }
  // The bytes are a view of the caller's buffer. An override that wants them later must copy them.
  platform::DosResult<uint16_t> WriteFile(uint16_t handle,
                                          std::span<const uint8_t> source) override {
    return target_.WriteFile(handle, source);
  }
  platform::DosResult<uint32_t> SeekFile(uint16_t handle, int32_t offset,
                                         platform::DosSeekOrigin origin) override {
    return target_.SeekFile(handle, offset, origin);
  }
  platform::DosStatus CloseFile(uint16_t handle) override { return target_.CloseFile(handle); }
  platform::DosStatus DeleteFile(std::string_view path) override {
    return target_.DeleteFile(path);
  }
  platform::DosResult<std::string> FindFirst(std::string_view pattern,
                                             uint8_t attributes) override {
    return target_.FindFirst(pattern, attributes);
  }
  // No search state is kept here. The call continues whatever search the target holds, so an
  // override that answers FindFirst by itself must answer FindNext as well.
  platform::DosResult<std::string> FindNext() override { return target_.FindNext(); }
  [[noreturn]] void Terminate(uint8_t exit_code) override {
    // A target such as FakePc leaves by throwing ProgramTermination, which passes through here to
    // whoever catches it. The abort below keeps the [[noreturn]] promise, since returning from
    // such a function is undefined behaviour.
    target_.Terminate(exit_code);
    std::abort();  // the target's Terminate does not return either
  }

  // Video BIOS
  void SetVideoMode(uint8_t mode) override { target_.SetVideoMode(mode); }
  void LoadGraphicsFont(std::span<const uint8_t> glyphs, uint8_t bytes_per_char,
                        uint8_t rows) override {
    target_.LoadGraphicsFont(glyphs, bytes_per_char, rows);
  }
  void SetCursor(uint8_t row, uint8_t column) override { target_.SetCursor(row, column); }
  void WriteCharacter(uint8_t character, uint8_t colour, uint16_t count) override {
    target_.WriteCharacter(character, colour, count);
  }
  void Teletype(uint8_t character, uint8_t colour) override { target_.Teletype(character, colour); }
  void WriteString(uint8_t row, uint8_t column, uint8_t colour, std::string_view text) override {
    target_.WriteString(row, column, colour, text);
  }
  void WritePixel(uint16_t x, uint16_t y, uint8_t colour) override {
    target_.WritePixel(x, y, colour);
  }
  uint8_t ReadPixel(uint16_t x, uint16_t y) override { return target_.ReadPixel(x, y); }

  // Keyboard, clock, wait
  std::optional<uint16_t> PeekKey() override { return target_.PeekKey(); }
  // An empty result is passed on as it is, with no second try, so the caller handles a clock that
  // is updating.
  std::optional<platform::RtcTime> ReadRtcTime() override { return target_.ReadRtcTime(); }
  std::optional<platform::RtcDate> ReadRtcDate() override { return target_.ReadRtcDate(); }
  void Wait(uint32_t microseconds) override { target_.Wait(microseconds); }

  // Mouse driver
  uint16_t MouseReset() override { return target_.MouseReset(); }
  void MouseShow() override { target_.MouseShow(); }
  void MouseHide() override { target_.MouseHide(); }
  void MouseSetPosition(uint16_t x, uint16_t y) override { target_.MouseSetPosition(x, y); }
  // The fixed extent of 32 makes the number of mask words part of the type, so it needs no check
  // here.
  void MouseSetGraphicsPointer(int16_t hot_x, int16_t hot_y,
                               std::span<const uint16_t, 32> masks) override {
    target_.MouseSetGraphicsPointer(hot_x, hot_y, masks);
  }
  // As with RegisterHandler, the handler is moved away, so an override must wrap it before
  // forwarding.
  void MouseSetEventHandler(uint16_t event_mask, platform::MouseEventHandler handler) override {
    target_.MouseSetEventHandler(event_mask, std::move(handler));
  }

  // The host
  bool QuitRequested() override { return target_.QuitRequested(); }
  bool InputEnded() override { return target_.InputEnded(); }

 private:
  // A reference cannot be bound again, so the target stays the same for the life of the object and
  // assignment is not available.
  platform::Pc& target_;
};

}  // namespace sonotrace::test_support
