// The host's real clocks for the virtual PC: the steady clock, a sleep on it, and the local
// time of the system clock.
#pragma once

#include "platform/host_time.h"

namespace sonotrace::host {

class SystemHostTime final : public platform::HostTime {
 public:
  platform::MachineTime MonotonicNow() const override;
  void SleepUntil(platform::MachineTime time) const override;
  int64_t LocalWallNow() const override;
};

// The one instance every machine of the host shares (it holds no state).
const SystemHostTime& SystemTime();

}  // namespace sonotrace::host
