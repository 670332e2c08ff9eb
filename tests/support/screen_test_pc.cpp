/*
 * Builds the assembled PC with a fixed clock and wraps it so that calls are noted before or after
 * being forwarded. Time for scripted input is counted in calls to Idle: the scheduling methods
 * store an absolute round number, and Idle delivers whatever has come due after the machine has
 * done its own idle work.
 */
#include "support/screen_test_pc.h"

namespace sonotrace::test_support {

ScreenTestMachine::ScreenTestMachine() {
  platform::AssembledPcConfig config;
  config.machine = TestMachineConfig();
  config.machine.dos_directory = directory.path();
  // The clock the screens show: a fixed date, readable at any moment.
  config.machine.rtc_start = platform::CivilTime{2024, 3, 7, 12, 34, 56};
  config.machine.rtc_update_window = 0;
  assembled = std::make_unique<platform::AssembledPc>(config);
}

ScreenTestPc::ScreenTestPc() : ForwardingPc(ScreenTestMachine::assembled->machine()) {}

void ScreenTestPc::Out(uint16_t port, uint8_t value) {
  port_writes_.emplace_back(port, value);
  // Covers the index and data ports of the graphics controller and the sequencer. Once set, the
  // flag stays set, even after clear_port_writes.
  if ((port == 0x3CE || port == 0x3CF || port == 0x3C4 || port == 0x3C5) && InterruptsEnabled()) {
    graphics_access_with_interrupts_ = true;
  }
  ForwardingPc::Out(port, value);
}

void ScreenTestPc::Idle() {
  ++idles_;
  ForwardingPc::Idle();
  // The index moves on only past entries that stay, because erasing shifts the next one into
  // place. Events due in the same round therefore run in the order they were scheduled.
  for (std::size_t i = 0; i < scheduled_.size();) {
    if (scheduled_[i].at_idle > idles_) {
      ++i;
      continue;
    }
    // A copy, since the erase below would leave a reference pointing at another entry or past the
    // end.
    const Scheduled event = scheduled_[i];
    scheduled_.erase(scheduled_.begin() + static_cast<std::ptrdiff_t>(i));
    switch (event.kind) {
      case Scheduled::kKey:
        PressKey(event.key);
        break;
      case Scheduled::kQuit:
        machine().RequestQuit();
        break;
      case Scheduled::kClick:
        if (mouse_handler_) mouse_handler_(event.events, 1, event.x, event.y);
        break;
    }
  }
}

void ScreenTestPc::Wait(uint32_t microseconds) {
  waited_microseconds_ += microseconds;
  ForwardingPc::Wait(microseconds);
}

void ScreenTestPc::MouseShow() {
  if (mouse_hide_depth_ > 0) --mouse_hide_depth_;
  ForwardingPc::MouseShow();
}

void ScreenTestPc::MouseHide() {
  ++mouse_hide_depth_;
  ++mouse_hides_;
  ForwardingPc::MouseHide();
}

void ScreenTestPc::MouseSetPosition(uint16_t x, uint16_t y) {
  pointer_moves_.emplace_back(x, y);
  ForwardingPc::MouseSetPosition(x, y);
}

void ScreenTestPc::MouseSetEventHandler(uint16_t event_mask, platform::MouseEventHandler handler) {
  // Copied here before the move below empties the parameter. A zero mask removes the handler, and
  // later clicks are then dropped.
  mouse_handler_ = event_mask == 0 ? nullptr : handler;
  ForwardingPc::MouseSetEventHandler(event_mask, std::move(handler));
}

void ScreenTestPc::PressKeyAfterIdles(uint16_t bios_key, int idles) {
  // Scheduled at round 5 with idles = 3, the key arrives in the Idle call that raises the count to
  // 8.
  scheduled_.push_back({idles_ + idles, Scheduled::kKey, bios_key});
}
void ScreenTestPc::RequestQuitAfterIdles(int idles) {
  scheduled_.push_back({idles_ + idles, Scheduled::kQuit});
}
void ScreenTestPc::ClickAfterIdles(uint16_t events, uint16_t x, uint16_t y, int idles) {
  scheduled_.push_back({idles_ + idles, Scheduled::kClick, 0, events, x, y});
}

platform::Frame ScreenTestPc::Render() {
  platform::Frame frame;
  assembled->Render(frame);
  return frame;
}

}  // namespace sonotrace::test_support
