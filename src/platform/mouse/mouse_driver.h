// The mouse driver (interrupt 0x33 services) and the mouse behind it. The host reports the
// pointer's position and buttons; each change becomes a packet that raises the mouse IRQ,
// and the driver's interrupt service takes one packet, moves the pointer and calls the
// program's event handler when the packet's events meet its mask. The handler therefore
// runs at interrupt time, with interrupts disabled, as under DOS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

#include "platform/core/irq_line.h"
#include "platform/mouse/mouse_pointer.h"
#include "platform/pc.h"

namespace sonotrace::platform {

class MouseDriver {
 public:
  static constexpr uint16_t kResetAnswer = 0xFFFF;  // service 0x00: a driver is installed
  static constexpr uint16_t kScreenWidth = 640;     // the pointer range in mode 0x12
  static constexpr uint16_t kScreenHeight = 480;
  static constexpr uint16_t kLeftButton = 0x01;
  static constexpr uint16_t kRightButton = 0x02;
  // Packets held before new changes merge into the last one.
  static constexpr std::size_t kMaxPackets = 64;

  MouseDriver(bool present, IrqLine& irq);

  bool present() const { return present_; }

  // --- Services ---
  uint16_t Reset();
  void Show();
  void Hide();
  void SetPosition(uint16_t x, uint16_t y);
  void SetGraphicsPointer(int16_t hot_x, int16_t hot_y, std::span<const uint16_t, 32> masks);
  void SetEventHandler(uint16_t event_mask, MouseEventHandler handler);

  // --- The mouse ---
  // The host's pointer position (clamped to the screen) and buttons.
  void HostState(uint16_t x, uint16_t y, uint16_t buttons);
  // The driver's interrupt service: applies one packet and calls the event handler.
  void ServiceInterrupt();

  const MousePointer& pointer() const { return pointer_; }
  int show_counter() const { return show_counter_; }
  uint16_t buttons() const { return buttons_; }
  std::size_t waiting_packets() const { return packets_.size(); }

 private:
  struct Packet {
    uint16_t events = 0;
    uint16_t buttons = 0;
    uint16_t x = 0;
    uint16_t y = 0;
  };
  void Pulse();
  void UpdateVisibility() { pointer_.visible = present_ && show_counter_ == 0; }

  bool present_ = false;
  IrqLine& irq_;
  MousePointer pointer_;
  int show_counter_ = -1;
  uint16_t buttons_ = 0;
  uint16_t event_mask_ = 0;
  MouseEventHandler handler_;
  std::deque<Packet> packets_;
  Packet last_reported_;  // the state the newest packet (or the driver) ends in
};

}  // namespace sonotrace::platform
