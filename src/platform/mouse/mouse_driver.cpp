#include "platform/mouse/mouse_driver.h"

#include <algorithm>
#include <utility>

namespace sonotrace::platform {

namespace {
// The driver's own arrow for a pointer the program has not shaped: screen mask (AND), then
// cursor mask (XOR), 16 rows each, bit 15 leftmost.
// clang-format off
constexpr std::array<uint16_t, 32> kDefaultArrow = {
    0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F,
    0x003F, 0x001F, 0x01FF, 0x10FF, 0x30FF, 0xF87F, 0xF87F, 0xFC3F,
    0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
    0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000,
};
// clang-format on
}  // namespace

MouseDriver::MouseDriver(bool present, IrqLine& irq) : present_(present), irq_(irq) {
  pointer_.masks = kDefaultArrow;
  pointer_.x = kScreenWidth / 2;
  pointer_.y = kScreenHeight / 2;
  last_reported_ = Packet{0, 0, pointer_.x, pointer_.y};
  UpdateVisibility();
}

uint16_t MouseDriver::Reset() {
  if (!present_) return 0;
  show_counter_ = -1;
  event_mask_ = 0;
  handler_ = nullptr;
  packets_.clear();
  pointer_.x = kScreenWidth / 2;
  pointer_.y = kScreenHeight / 2;
  pointer_.hot_x = 0;
  pointer_.hot_y = 0;
  pointer_.masks = kDefaultArrow;
  last_reported_ = Packet{0, buttons_, pointer_.x, pointer_.y};
  UpdateVisibility();
  return kResetAnswer;
}

void MouseDriver::Show() {
  if (!present_) return;
  // The counter never rises above 0: extra shows do not need extra hides.
  if (show_counter_ < 0) ++show_counter_;
  UpdateVisibility();
}

void MouseDriver::Hide() {
  if (!present_) return;
  --show_counter_;
  UpdateVisibility();
}

void MouseDriver::SetPosition(uint16_t x, uint16_t y) {
  if (!present_) return;
  pointer_.x = std::min<uint16_t>(x, kScreenWidth - 1);
  pointer_.y = std::min<uint16_t>(y, kScreenHeight - 1);
  // The host's next report is measured from here, so any host motion is a move.
  last_reported_.x = pointer_.x;
  last_reported_.y = pointer_.y;
}

void MouseDriver::SetGraphicsPointer(int16_t hot_x, int16_t hot_y,
                                     std::span<const uint16_t, 32> masks) {
  if (!present_) return;
  pointer_.hot_x = hot_x;
  pointer_.hot_y = hot_y;
  std::copy(masks.begin(), masks.end(), pointer_.masks.begin());
}

void MouseDriver::SetEventHandler(uint16_t event_mask, MouseEventHandler handler) {
  if (!present_) return;
  event_mask_ = event_mask;
  handler_ = event_mask == 0 ? nullptr : std::move(handler);
}

void MouseDriver::Pulse() {
  irq_.Raise();
  irq_.Lower();
}

void MouseDriver::HostState(uint16_t x, uint16_t y, uint16_t buttons) {
  if (!present_) return;
  Packet packet{0, static_cast<uint16_t>(buttons & (kLeftButton | kRightButton)),
                std::min<uint16_t>(x, kScreenWidth - 1), std::min<uint16_t>(y, kScreenHeight - 1)};
  if (packet.x != last_reported_.x || packet.y != last_reported_.y) packet.events |= kMouseMoved;
  const uint16_t pressed = packet.buttons & ~last_reported_.buttons;
  const uint16_t released = last_reported_.buttons & ~packet.buttons;
  if (pressed & kLeftButton) packet.events |= kMouseLeftPressed;
  if (released & kLeftButton) packet.events |= kMouseLeftReleased;
  if (pressed & kRightButton) packet.events |= kMouseRightPressed;
  if (released & kRightButton) packet.events |= kMouseRightReleased;
  if (packet.events == 0) return;
  last_reported_ = packet;
  if (packets_.size() >= kMaxPackets) {
    // Merge rather than lose a button change.
    packet.events |= packets_.back().events;
    packets_.back() = packet;
  } else {
    packets_.push_back(packet);
  }
  Pulse();
}

void MouseDriver::ServiceInterrupt() {
  if (packets_.empty()) return;
  const Packet packet = packets_.front();
  packets_.pop_front();
  pointer_.x = packet.x;
  pointer_.y = packet.y;
  buttons_ = packet.buttons;
  if (!packets_.empty()) Pulse();
  const uint16_t events = packet.events & event_mask_;
  if (events != 0 && handler_) {
    // A copy: the handler may replace itself through the set-handler service.
    MouseEventHandler handler = handler_;
    handler(events, packet.buttons, pointer_.x, pointer_.y);
  }
}

}  // namespace sonotrace::platform
