/*
 * Moves a simulated clock by stepping to the next due event, running what is due and then calling
 * the hook, until the time or condition asked for is reached.
 */
#include "support/test_machine_clock.h"

namespace sonotrace::test_support {

void TestMachineClock::RunUntil(platform::MachineTime t) {
  while (true) {
    const auto next = events_.NextDue();
    if (!next || *next > t) break;
    // After Advance an event can be overdue: one due at 90 with the clock at 100 runs at 100, so
    // time does not go back.
    if (*next > now_) now_ = *next;
    events_.RunDue(now_);
    if (after_events_) after_events_();
  }
  if (t > now_) now_ = t;
}

bool TestMachineClock::RunUntilTrue(const std::function<bool()>& done,
                                    platform::MachineTime limit) {
  while (!done()) {
    const auto next = events_.NextDue();
    if (!next || *next > limit) {
      if (limit > now_) now_ = limit;
      // Asked again because the condition may depend on the clock, which has just moved.
      return done();
    }
    if (*next > now_) now_ = *next;
    events_.RunDue(now_);
    if (after_events_) after_events_();
  }
  return true;
}

}  // namespace sonotrace::test_support
