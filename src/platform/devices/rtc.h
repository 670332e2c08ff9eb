// The real-time clock as the BIOS clock services read it: a wall-clock time that starts at
// the host's local time (or a configured start) and runs on with machine time. Like the
// real chip, it is busy updating for a short window at the start of every second, and a
// reading in that window fails; callers retry.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/core/clock.h"
#include "platform/pc.h"

namespace sonotrace::platform {

struct CivilTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

class Rtc {
 public:
  // The chip's update cycle: about 2 ms each second in which its registers are not valid.
  static constexpr MachineTime kDefaultUpdateWindow = 2'000 * kNanosPerMicrosecond;

  // `start_local` is nanoseconds since 1970-01-01 00:00 local time (no zone, no DST: what the
  // wall clock showed) at machine time 0.
  Rtc(const Clock& clock, int64_t start_local, MachineTime update_window);

  // The host's local wall clock comes from HostTime::LocalWallNow, in this same form.
  static int64_t FromCivil(const CivilTime& time);
  static CivilTime ToCivil(int64_t local);

  // The wall clock now, in nanoseconds since 1970 local.
  int64_t LocalNow() const { return start_local_ + clock_.Now(); }
  CivilTime Now() const { return ToCivil(LocalNow()); }
  bool Updating() const;

  std::optional<RtcTime> ReadTime() const;
  std::optional<RtcDate> ReadDate() const;

 private:
  const Clock& clock_;
  int64_t start_local_ = 0;
  MachineTime update_window_ = kDefaultUpdateWindow;
};

// Packed BCD of 0..99.
constexpr uint8_t ToBcd(int value) {
  return static_cast<uint8_t>(((value / 10) % 10) << 4 | (value % 10));
}

}  // namespace sonotrace::platform
