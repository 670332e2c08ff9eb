#include "platform/devices/pit8254.h"

#include <string>

namespace sonotrace::platform {

Pit8254::Pit8254(const Clock& clock, EventQueue& events, IrqLine& irq0, DebugLog& log)
    : clock_(clock), events_(events), irq0_(irq0), log_(log) {}

Pit8254::~Pit8254() { StopCounting(); }

void Pit8254::ResetToBiosDefault() {
  mode_ = 3;
  access_ = kAccessLowHigh;
  bcd_ = false;
  reload_ = kFullCount;
  write_high_next_ = false;
  read_high_next_ = false;
  latched_ = false;
  StartCounting();
}

uint16_t Pit8254::Count() const {
  if (!counting_) return static_cast<uint16_t>(reload_);
  const int64_t clocks = TicksElapsed(load_time_, clock_.Now(), kInputClockHz);
  uint32_t value = 0;
  if (mode_ == 3) {
    // Square wave: the counter steps by two through each half period (an odd count spends
    // one clock longer in the high half).
    const int64_t high_half = (reload_ + 1) / 2;
    const int64_t phase = clocks % reload_;
    const int64_t into_half = phase < high_half ? phase : phase - high_half;
    value = static_cast<uint32_t>(reload_ - 2 * into_half);
  } else {
    value = static_cast<uint32_t>(reload_ - clocks % reload_);
  }
  return static_cast<uint16_t>(value);
}

uint8_t Pit8254::ReadPort(uint16_t offset) {
  if (offset == 0) return ReadCounter();
  log_.Report("timer: read of unmodelled port offset " + Hex(offset));
  return 0xFF;
}

void Pit8254::WritePort(uint16_t offset, uint8_t value) {
  if (offset == 0) {
    WriteCounter(value);
  } else if (offset == kControlOffset) {
    WriteControl(value);
  } else {
    log_.Report("timer: write to unmodelled channel " + Hex(offset));
  }
}

void Pit8254::WriteControl(uint8_t value) {
  const uint8_t select = value >> kSelectShift;
  if (select == kReadBack) {
    log_.Report("timer: unsupported read-back command " + Hex(value));
    return;
  }
  if (select != 0) {
    log_.Report("timer: control word for unmodelled channel " + Hex(value));
    return;
  }
  const uint8_t access = (value >> kAccessShift) & 0x03;
  if (access == kAccessLatch) {
    // A second latch before the first is read keeps the first value.
    if (!latched_) {
      latch_ = Count();
      latched_ = true;
      read_high_next_ = false;
    }
    return;
  }
  int mode = (value >> 1) & 0x07;
  if (mode >= 6) mode -= 4;  // 6 and 7 are aliases of 2 and 3
  if (mode != 2 && mode != 3) log_.Report("timer: unsupported mode " + std::to_string(mode));
  if (value & 0x01) log_.Report("timer: unsupported BCD counting");
  mode_ = mode;
  access_ = access;
  bcd_ = (value & 0x01) != 0;
  write_high_next_ = false;
  read_high_next_ = false;
  latched_ = false;
  // A control word stops the counter until its new count is written.
  StopCounting();
}

void Pit8254::WriteCounter(uint8_t value) {
  uint16_t count = 0;
  switch (access_) {
    case kAccessLow:
      count = value;
      break;
    case kAccessHigh:
      count = static_cast<uint16_t>(value << 8);
      break;
    default:
      if (!write_high_next_) {
        written_low_ = value;
        write_high_next_ = true;
        return;
      }
      write_high_next_ = false;
      count = static_cast<uint16_t>(written_low_ | (value << 8));
      break;
  }
  reload_ = count == 0 ? kFullCount : count;
  // Modes 2 and 3 with a count of 1 would interrupt every clock; the chip forbids 1 in mode
  // 3 and it is useless in mode 2, so it is taken as 2 to keep the event rate bounded.
  if (reload_ < 2) {
    log_.Report("timer: count 1 taken as 2");
    reload_ = 2;
  }
  StartCounting();
}

uint8_t Pit8254::ReadCounter() {
  const uint16_t value = latched_ ? latch_ : Count();
  uint8_t byte = 0;
  switch (access_) {
    case kAccessLow:
      byte = static_cast<uint8_t>(value);
      latched_ = false;
      break;
    case kAccessHigh:
      byte = static_cast<uint8_t>(value >> 8);
      latched_ = false;
      break;
    default:
      byte = read_high_next_ ? static_cast<uint8_t>(value >> 8) : static_cast<uint8_t>(value);
      if (read_high_next_) latched_ = false;
      read_high_next_ = !read_high_next_;
      break;
  }
  return byte;
}

void Pit8254::StartCounting() {
  StopCounting();
  counting_ = true;
  load_time_ = clock_.Now();
  period_index_ = 0;
  SchedulePeriod();
}

void Pit8254::StopCounting() {
  if (period_event_ != 0) events_.Cancel(period_event_);
  period_event_ = 0;
  counting_ = false;
}

void Pit8254::SchedulePeriod() {
  const MachineTime due =
      TimeOfTick(load_time_, (period_index_ + 1) * static_cast<int64_t>(reload_), kInputClockHz);
  period_event_ = events_.Schedule(due, [this] { OnPeriodEnd(); });
}

MachineTime Pit8254::SecondPeriodEnd() const {
  return TimeOfTick(load_time_, (period_index_ + 2) * static_cast<int64_t>(reload_), kInputClockHz);
}

void Pit8254::OnPeriodEnd() {
  period_event_ = 0;
  ++period_index_;
  // The output's rising edge at the reload: a pulse on the edge-triggered IRQ 0.
  irq0_.Raise();
  irq0_.Lower();
  SchedulePeriod();
}

}  // namespace sonotrace::platform
