// Channel 0 of the 8254 programmable interval timer, the one that drives IRQ 0. Modes 2
// (rate generator) and 3 (square wave), low/high byte access, the counter latch command,
// a count of 0 meaning 65,536. Port offsets: 0..2 the channels' counters, 3 the control
// word. Channels 1 and 2 (memory refresh, speaker) are not modelled and are reported.
//
// The counter value is computed from machine time, never stepped: clock k after the count
// was loaded the counter holds N - (k mod N) in mode 2. The output's rising edge at every
// reload raises IRQ 0 through a periodic event whose due times all derive from the load
// time, so the tick never drifts.
#pragma once

#include <cstdint>

#include "platform/core/clock.h"
#include "platform/core/debug_log.h"
#include "platform/core/event_queue.h"
#include "platform/core/irq_line.h"
#include "platform/core/port_device.h"

namespace sonotrace::platform {

class Pit8254 : public PortDevice {
 public:
  static constexpr int64_t kInputClockHz = 1'193'182;
  static constexpr uint32_t kFullCount = 65'536;  // what a written count of 0 means

  Pit8254(const Clock& clock, EventQueue& events, IrqLine& irq0, DebugLog& log);
  ~Pit8254() override;
  Pit8254(const Pit8254&) = delete;
  Pit8254& operator=(const Pit8254&) = delete;

  uint8_t ReadPort(uint16_t offset) override;
  void WritePort(uint16_t offset, uint8_t value) override;

  // The state the BIOS leaves: mode 3, full count, counting from now.
  void ResetToBiosDefault();

  // Channel 0's counter now (16-bit view: 65,536 reads as 0).
  uint16_t Count() const;
  int mode() const { return mode_; }
  uint32_t reload() const { return reload_; }
  bool counting() const { return counting_; }
  // The queued event of the next period end (0 while not counting), and the time of the
  // period end after it: a machine that lets a tick wait knows what it waits for and how
  // long it may.
  EventQueue::EventId period_event() const { return period_event_; }
  MachineTime SecondPeriodEnd() const;

 private:
  // Control word fields.
  static constexpr uint8_t kSelectShift = 6;
  static constexpr uint8_t kAccessShift = 4;
  static constexpr uint8_t kAccessLatch = 0;
  static constexpr uint8_t kAccessLow = 1;
  static constexpr uint8_t kAccessHigh = 2;
  static constexpr uint8_t kAccessLowHigh = 3;
  static constexpr uint8_t kReadBack = 3;  // select value 3
  static constexpr uint8_t kControlOffset = 3;

  void WriteControl(uint8_t value);
  void WriteCounter(uint8_t value);
  uint8_t ReadCounter();
  void StartCounting();
  void StopCounting();
  void SchedulePeriod();
  void OnPeriodEnd();

  const Clock& clock_;
  EventQueue& events_;
  IrqLine& irq0_;
  DebugLog& log_;

  int mode_ = 3;
  uint8_t access_ = kAccessLowHigh;
  bool bcd_ = false;
  uint32_t reload_ = kFullCount;
  bool counting_ = false;
  MachineTime load_time_ = 0;  // when the counter was loaded
  int64_t period_index_ = 0;   // reloads since the load
  EventQueue::EventId period_event_ = 0;

  uint16_t written_low_ = 0;
  bool write_high_next_ = false;  // low/high access: the next written byte is the high one
  bool read_high_next_ = false;
  bool latched_ = false;
  uint16_t latch_ = 0;
};

}  // namespace sonotrace::platform
