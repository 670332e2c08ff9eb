// A host clock for tests: monotonic time moves only when the test moves it, a sleep jumps
// to its end (and is counted), and the local wall-clock time is fixed.
#pragma once

#include "platform/devices/rtc.h"
#include "platform/host_time.h"

namespace sonotrace::test_support {

class FixedHostTime final : public platform::HostTime {
 public:
  explicit FixedHostTime(platform::CivilTime local = {2024, 3, 15, 12, 0, 0})
      : local_(platform::Rtc::FromCivil(local)) {}

  platform::MachineTime MonotonicNow() const override { return now_; }
  void SleepUntil(platform::MachineTime time) const override {
    ++sleeps_;
    if (time > now_) now_ = time;
  }
  int64_t LocalWallNow() const override { return local_ + now_; }

  void Advance(platform::MachineTime duration) { now_ += duration; }
  // How often the machine slept: each is a wake-up of the host thread.
  int sleeps() const { return sleeps_; }

 private:
  mutable platform::MachineTime now_ = 0;
  mutable int sleeps_ = 0;
  int64_t local_;
};

}  // namespace sonotrace::test_support
