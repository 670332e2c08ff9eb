// A bench for one device: a virtual clock and an event queue that the test drives by
// hand, stepping from event to event as the machine would.
#pragma once

#include "platform/core/clock.h"
#include "platform/core/debug_log.h"
#include "platform/core/event_queue.h"
#include "support/fixed_host_time.h"

namespace sonotrace::test_support {

struct DeviceBench {
  FixedHostTime host_time;
  platform::Clock clock{platform::TimeMode::kVirtual, host_time};
  platform::EventQueue events;
  platform::DebugLog log;

  // Runs every event due up to `time`, each at its own due time, and ends at `time`.
  void RunUntil(platform::MachineTime time) {
    while (const auto next = events.NextDue()) {
      if (*next > time) break;
      clock.WaitUntil(*next);
      events.RunDue(clock.Now());
    }
    clock.WaitUntil(time);
  }
  void RunFor(platform::MachineTime duration) { RunUntil(clock.Now() + duration); }
};

}  // namespace sonotrace::test_support
