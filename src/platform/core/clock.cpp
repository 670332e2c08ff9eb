#include "platform/core/clock.h"

#include <algorithm>
#include <thread>

namespace sonotrace::platform {

Clock::Clock(TimeMode mode) : mode_(mode) {}

MachineTime Clock::HostElapsed() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(HostClock::now() - start_).count();
}

MachineTime Clock::NowAtHost(MachineTime host_elapsed) const {
  switch (mode_) {
    case TimeMode::kLive:
      return host_elapsed;
    case TimeMode::kFile:
      return CountedHost(host_elapsed) + skipped_;
    case TimeMode::kVirtual:
      break;
  }
  return virtual_now_;
}

MachineTime Clock::CountedHost(MachineTime host_elapsed) const {
  if (host_elapsed > counted_up_to_) {
    counted_host_ += std::min(host_elapsed - counted_up_to_, kFileHostGapLimit);
    counted_up_to_ = host_elapsed;
  }
  return counted_host_;
}

MachineTime Clock::HeldOrFreshHost() const {
  if (holding_) return held_host_;
  last_host_ = HostElapsed();
  return last_host_;
}

MachineTime Clock::Now() const {
  switch (mode_) {
    case TimeMode::kLive:
      return HeldOrFreshHost();
    case TimeMode::kFile:
      return CountedHost(HeldOrFreshHost()) + skipped_;
    case TimeMode::kVirtual:
      break;
  }
  return virtual_now_;
}

void Clock::WaitUntil(MachineTime due) {
  switch (mode_) {
    case TimeMode::kLive:
      // sleep_until may wake early; the caller's loop asks again.
      std::this_thread::sleep_until(start_ + std::chrono::nanoseconds(due));
      return;
    case TimeMode::kFile: {
      const MachineTime now = Now();
      if (due > now) skipped_ += due - now;
      return;
    }
    case TimeMode::kVirtual:
      if (due > virtual_now_) virtual_now_ = due;
      return;
  }
}

void Clock::ChargeBusCycles(int cycles) {
  if (mode_ == TimeMode::kVirtual && cycles > 0) virtual_now_ += kBusCycle * cycles;
}

}  // namespace sonotrace::platform
