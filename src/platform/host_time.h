// What the virtual PC asks of the host's time: a monotonic clock, a sleep on it, and the
// local wall-clock time. The host gives the real ones (host/system_host_time.h); a test may
// give a fixed clock. Nothing below src/host reads the host's clocks itself.
#pragma once

#include <cstdint>

#include "platform/core/time.h"

namespace sonotrace::platform {

class HostTime {
 public:
  virtual ~HostTime() = default;
  // Host monotonic time in nanoseconds, from any origin.
  virtual MachineTime MonotonicNow() const = 0;
  // Sleeps until MonotonicNow() reaches `time`, or less long when host input arrives (a key,
  // a click, a signal: the machine then polls the host); callers ask the time again.
  virtual void SleepUntil(MachineTime time) const = 0;
  // The local wall-clock time now: nanoseconds since 1970-01-01 00:00 of the local calendar
  // (no zone, no daylight saving), what a PC's clock chip shows.
  virtual int64_t LocalWallNow() const = 0;
};

}  // namespace sonotrace::platform
