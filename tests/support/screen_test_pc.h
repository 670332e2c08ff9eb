// The PC of the screen tests: the real assembled PC (VGA, video BIOS, BIOS keyboard ring,
// mouse driver, DOS files in a temporary directory) in virtual time, seen through a
// forwarding PC that notes what the screen tests ask about: port writes, the mouse calls,
// idle rounds and waits. Keys, clicks and quit requests can be scheduled for a given idle
// round. The program code under test runs on this object directly (no machine.Run).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "platform/assembled_pc.h"
#include "platform/bios/video_bios.h"
#include "platform/devices/vga/vga.h"
#include "platform/display.h"
#include "platform/dos/dos_file_system.h"
#include "platform/machine.h"
#include "support/forwarding_pc.h"
#include "support/test_machine.h"

namespace sonotrace::test_support {

// The assembled PC the screen tests run on; a base so that it exists before the forwarding.
struct ScreenTestMachine {
  ScreenTestMachine();
  TempDirectory directory;
  std::unique_ptr<platform::AssembledPc> assembled;
};

class ScreenTestPc : private ScreenTestMachine, public ForwardingPc {
 public:
  ScreenTestPc();

  // --- Watched calls ---
  void Out(uint16_t port, uint8_t value) override;
  void Idle() override;
  // Counted as an idle round too: the scheduled input comes after the same rounds.
  void IdleNotEndedByTick() override { Idle(); }
  void Wait(uint32_t microseconds) override;
  void MouseShow() override;
  void MouseHide() override;
  void MouseSetPosition(uint16_t x, uint16_t y) override;
  void MouseSetEventHandler(uint16_t event_mask, platform::MouseEventHandler handler) override;

  // --- For the tests ---
  // Puts a BIOS key word into the keyboard ring, as the keyboard interrupt does (a full ring
  // drops it).
  void PressKey(uint16_t bios_key) { machine().keyboard_buffer().Push(bios_key); }
  // A key pressed, or a quit requested, once this many idle rounds have passed.
  void PressKeyAfterIdles(uint16_t bios_key, int idles);
  void RequestQuitAfterIdles(int idles);
  // Calls the installed mouse handler once this many idle rounds have passed.
  void ClickAfterIdles(uint16_t events, uint16_t x, uint16_t y, int idles);
  // A quit request from now on (the exit's wait for a key ends at once).
  void RequestQuit() { machine().RequestQuit(); }

  platform::Machine& machine() { return assembled->machine(); }
  platform::Vga& vga() { return assembled->vga(); }
  platform::VideoBios& bios() { return assembled->video_bios(); }
  platform::DosFileSystem& files() { return machine().dos(); }
  const std::filesystem::path& directory() const { return ScreenTestMachine::directory.path(); }
  platform::MachineTime now() const { return assembled->machine().Now(); }
  // The picture the monitor shows now (with the mouse pointer).
  platform::Frame Render();

  int mouse_hide_depth() const { return mouse_hide_depth_; }
  int mouse_hides() const { return mouse_hides_; }
  const std::vector<std::pair<uint16_t, uint16_t>>& pointer_moves() const { return pointer_moves_; }
  const std::vector<std::pair<uint16_t, uint8_t>>& port_writes() const { return port_writes_; }
  void clear_port_writes() { port_writes_.clear(); }
  uint32_t waited_microseconds() const { return waited_microseconds_; }
  int idles() const { return idles_; }
  // Whether the interrupt flag was set at any graphics-controller access so far.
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

  platform::MouseEventHandler mouse_handler_;
  std::vector<Scheduled> scheduled_;
  std::vector<std::pair<uint16_t, uint16_t>> pointer_moves_;
  std::vector<std::pair<uint16_t, uint8_t>> port_writes_;
  bool graphics_access_with_interrupts_ = false;
  int mouse_hide_depth_ = 1;  // the driver starts with the pointer hidden
  int mouse_hides_ = 0;
  int idles_ = 0;
  uint32_t waited_microseconds_ = 0;
};

}  // namespace sonotrace::test_support
