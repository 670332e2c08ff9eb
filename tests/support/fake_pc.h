// The stub PC for unit tests of the program's file, clock and exit paths: DOS files through a
// real DosFileSystem in a fresh host directory, a clock the test sets
// (and can make report "updating"), a text grid that WriteString fills, and a hook that runs
// at every service call made with interrupts enabled, where the machine would deliver
// interrupts. Devices are absent: ports read 0xFF. Notable calls go to the CallLog, port
// writes only for the ports the test names.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos_file_system.h"
#include "platform/pc.h"
#include "support/stub_pc.h"

namespace sonotrace::test_support {

class FakePc : public StubPc {
 public:
  static constexpr int kRows = 50;
  static constexpr int kColumns = 80;

  FakePc();
  ~FakePc() override;

  // The host directory that is the program's current directory.
  const std::filesystem::path& directory() const { return directory_; }
  platform::DosFileSystem& dos() { return *dos_; }

  // Clock readings as packed BCD; the next `updating_reads` readings report "updating".
  platform::RtcTime rtc_time{};
  platform::RtcDate rtc_date{};
  int updating_reads = 0;
  int rtc_reads = 0;

  // Writes to these ports are logged as "out PORT VALUE" (hexadecimal).
  std::set<uint16_t> logged_ports;

  // Runs at every service call made while interrupts are enabled (not inside itself).
  std::function<void()> interrupt_point;

  // The text written by WriteString since the last SetVideoMode.
  std::string TextAt(int row, int column, int length) const;
  uint8_t AttributeAt(int row, int column) const;
  uint8_t video_mode = 0x03;
  int mouse_hidden = 0;  // hides minus shows

  // --- Pc: what differs from the stub ---
  void Out(uint16_t port, uint8_t value) override;
  void EnableInterrupts() override;
  void Idle() override;
  void SetVector(uint8_t vector, platform::FarPointer handler) override;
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
  void WriteString(uint8_t row, uint8_t column, uint8_t colour, std::string_view text) override;
  std::optional<uint16_t> PeekKey() override;
  std::optional<platform::RtcTime> ReadRtcTime() override;
  std::optional<platform::RtcDate> ReadRtcDate() override;
  uint16_t MouseReset() override { return 0xFFFF; }  // a driver is present
  void MouseShow() override { --mouse_hidden; }
  void MouseHide() override { ++mouse_hidden; }
  void MouseSetEventHandler(uint16_t event_mask, platform::MouseEventHandler handler) override;

 private:
  void InterruptPoint();

  std::filesystem::path directory_;
  std::unique_ptr<platform::DosFileSystem> dos_;
  bool in_interrupt_point_ = false;
  struct Cell {
    char character = ' ';
    uint8_t attribute = 7;
  };
  std::array<std::array<Cell, kColumns>, kRows> text_{};
};

}  // namespace sonotrace::test_support
