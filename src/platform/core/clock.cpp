#include "platform/core/clock.h"

namespace sonotrace::platform {

Clock::Clock(TimeMode mode, const HostTime& host)
    : mode_(mode), host_(host), start_(host.MonotonicNow()) {}

MachineTime Clock::HeldOrFreshHost() const {
  if (holding_) return held_host_;
  last_host_ = HostElapsed();
  return last_host_;
}

MachineTime Clock::Now() const {
  switch (mode_) {
    case TimeMode::kLive:
      return HeldOrFreshHost() - excluded_;
    case TimeMode::kFile:
      return CountedHost(HeldOrFreshHost() - excluded_) + skipped_;
    case TimeMode::kVirtual:
      break;
  }
  return virtual_now_;
}

void Clock::WaitUntil(MachineTime due) {
  switch (mode_) {
    case TimeMode::kLive:
      // sleep_until may wake early; the caller's loop asks again.
      host_.SleepUntil(start_ + due + excluded_);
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

void Clock::ExcludeHostTime(MachineTime host_nanos) {
  if (mode_ == TimeMode::kVirtual || host_nanos <= 0) return;
  excluded_ += host_nanos;
  // A port access in progress keeps its moment: its held host time moves on as well.
  if (holding_) held_host_ += host_nanos;
}

void Clock::CountHostTime(MachineTime host_nanos) {
  if (mode_ != TimeMode::kFile || host_nanos <= 0) return;
  counted_host_ += host_nanos;
  counted_up_to_ += host_nanos;
}

}  // namespace sonotrace::platform
