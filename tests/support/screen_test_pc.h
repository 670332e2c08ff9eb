// A small PC for screen tests: the VGA model and its video BIOS, ordinary RAM with the BIOS
// keyboard ring, a mouse driver that records what the program asks of it, and DOS files in a
// temporary directory. Time moves one microsecond per port access and jumps ahead in idle
// waits, so the VGA's retrace comes and goes as on the real machine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/bios/video_bios.h"
#include "platform/devices/vga/render.h"
#include "platform/devices/vga/vga.h"
#include "platform/dos/dos_file_system.h"
#include "platform/pc.h"

namespace sonotrace::test_support {

class ScreenTestPc : public platform::Pc {
 public:
  static constexpr uint32_t kRamBytes = 0x100000;
  static constexpr uint32_t kTextMemory = 0xB8000;
  static constexpr uint32_t kTextMemoryBytes = 0x8000;

  // Files go to a fresh directory that is removed with the PC.
  ScreenTestPc();
  ~ScreenTestPc() override;

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  void DisableInterrupts() override { interrupts_ = false; }
  void EnableInterrupts() override { interrupts_ = true; }
  bool InterruptsEnabled() const override { return interrupts_; }
  void Idle() override;
  bool HasCpuid() override { return true; }
  uint32_t CpuidFeatures() override { return 1u << 23; }

  uint8_t ReadByte(uint32_t physical) override;
  void WriteByte(uint32_t physical, uint8_t value) override;
  std::span<uint8_t> Ram(uint32_t physical, std::size_t length) override;

  uint16_t ProgramSegment() override { return 0x1000; }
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

  void SetVideoMode(uint8_t mode) override { bios_.SetVideoMode(mode); }
  void LoadGraphicsFont(std::span<const uint8_t> glyphs, uint8_t bytes_per_char,
                        uint8_t rows) override {
    bios_.LoadGraphicsFont(glyphs, bytes_per_char, rows);
  }
  void SetCursor(uint8_t row, uint8_t column) override { bios_.SetCursor(row, column); }
  void WriteCharacter(uint8_t character, uint8_t colour, uint16_t count) override {
    bios_.WriteCharacter(character, colour, count);
  }
  void Teletype(uint8_t character, uint8_t colour) override { bios_.Teletype(character, colour); }
  void WriteString(uint8_t row, uint8_t column, uint8_t colour, std::string_view text) override {
    bios_.WriteString(row, column, colour, text);
  }
  void WritePixel(uint16_t x, uint16_t y, uint8_t colour) override {
    bios_.WritePixel(x, y, colour);
  }
  uint8_t ReadPixel(uint16_t x, uint16_t y) override { return bios_.ReadPixel(x, y); }

  std::optional<uint16_t> PeekKey() override;
  std::optional<platform::RtcTime> ReadRtcTime() override;
  std::optional<platform::RtcDate> ReadRtcDate() override;
  void Wait(uint32_t microseconds) override;

  uint16_t MouseReset() override { return 0xFFFF; }
  void MouseShow() override;
  void MouseHide() override;
  void MouseSetPosition(uint16_t x, uint16_t y) override;
  void MouseSetGraphicsPointer(int16_t hot_x, int16_t hot_y,
                               std::span<const uint16_t, 32> masks) override;
  void MouseSetEventHandler(uint16_t event_mask, platform::MouseEventHandler handler) override;

  bool QuitRequested() override { return quit_requested_; }

  // --- For the tests ---
  // Puts a BIOS key word into the keyboard ring, as the keyboard interrupt does.
  void PressKey(uint16_t bios_key);
  // A key pressed, or a quit requested, once this many idle rounds have passed.
  void PressKeyAfterIdles(uint16_t bios_key, int idles);
  void RequestQuitAfterIdles(int idles);
  // Calls the installed mouse handler once this many idle rounds have passed.
  void ClickAfterIdles(uint16_t events, uint16_t x, uint16_t y, int idles);
  void set_quit_requested(bool value) { quit_requested_ = value; }

  platform::Vga& vga() { return vga_; }
  platform::VideoBios& bios() { return bios_; }
  platform::DosFileSystem& files() { return *files_; }
  const std::filesystem::path& directory() const { return directory_; }
  platform::MachineTime now() const { return now_; }
  // The picture the monitor shows now.
  platform::Frame Render();

  int mouse_hide_depth() const { return mouse_hide_depth_; }
  int mouse_hides() const { return mouse_hides_; }
  const std::vector<std::pair<uint16_t, uint16_t>>& pointer_moves() const { return pointer_moves_; }
  const std::vector<std::pair<uint16_t, uint8_t>>& port_writes() const { return port_writes_; }
  void clear_port_writes() { port_writes_.clear(); }
  uint32_t waited_microseconds() const { return waited_microseconds_; }
  int idles() const { return idles_; }
  // Whether the interrupt flag was clear at every graphics-controller access so far.
  bool graphics_access_with_interrupts() const { return graphics_access_with_interrupts_; }

 private:
  struct Scheduled {
    int at_idle = 0;
    enum Kind { kKey, kQuit, kClick } kind = kKey;
    uint16_t key = 0;
    uint16_t events = 0;
    uint16_t x = 0;
    uint16_t y = 0;
  };
  void Advance(platform::MachineTime nanoseconds) { now_ += nanoseconds; }

  std::vector<uint8_t> ram_ = std::vector<uint8_t>(kRamBytes);
  platform::MachineTime now_ = 0;
  platform::Vga vga_{[this] { return now_; },
                     std::span<uint8_t>(ram_.data() + kTextMemory, kTextMemoryBytes)};
  platform::VideoBios bios_{vga_};
  platform::VgaRenderer renderer_;
  platform::MousePointer pointer_;
  std::filesystem::path directory_;
  std::unique_ptr<platform::DosFileSystem> files_;
  platform::MouseEventHandler mouse_handler_;
  std::vector<Scheduled> scheduled_;
  std::vector<std::pair<uint16_t, uint16_t>> pointer_moves_;
  std::vector<std::pair<uint16_t, uint8_t>> port_writes_;
  std::vector<platform::InterruptHandler> handlers_;
  std::vector<platform::FarPointer> vectors_ = std::vector<platform::FarPointer>(256);
  bool interrupts_ = true;
  bool quit_requested_ = false;
  bool graphics_access_with_interrupts_ = false;
  int mouse_hide_depth_ = 1;  // the driver starts with the pointer hidden
  int mouse_hides_ = 0;
  int idles_ = 0;
  uint32_t waited_microseconds_ = 0;
};

}  // namespace sonotrace::test_support
