// A machine clock for device tests: time moves only when the test says so, and every event
// runs with the clock at its own due time, in order, as the machine runs them.
#pragma once

#include <functional>

#include "platform/core/event_queue.h"
#include "platform/core/time.h"

namespace sonotrace::test_support {

class TestMachineClock {
 public:
  platform::EventQueue& events() { return events_; }
  platform::MachineTime now() const { return now_; }
  std::function<platform::MachineTime()> NowFunction() {
    return [this] { return now_; };
  }
  // Called after each batch of events, where the machine would deliver interrupts.
  void set_after_events(std::function<void()> hook) { after_events_ = std::move(hook); }

  // Runs every event due up to `t` and leaves the clock at `t`.
  void RunUntil(platform::MachineTime t);
  void RunFor(platform::MachineTime duration) { RunUntil(now_ + duration); }
  // Jumps from event to event (as an idle wait on file input does) until `done` holds or
  // the clock reaches `limit`. Returns whether `done` held.
  bool RunUntilTrue(const std::function<bool()>& done, platform::MachineTime limit);
  // Moves the clock without running events (time passing inside one port access loop).
  void Advance(platform::MachineTime duration) { now_ += duration; }

 private:
  platform::EventQueue events_;
  platform::MachineTime now_ = 0;
  std::function<void()> after_events_;
};

}  // namespace sonotrace::test_support
