// The host's real clocks for the virtual PC: the steady clock, a sleep on it, and the local
// time of the system clock.
#pragma once

#include <cstdint>

#include "platform/host_time.h"

namespace sonotrace::host {

class SystemHostTime final : public platform::HostTime {
 public:
  // The steady clock; where the kernel keeps it on the processor's cycle counter, read
  // through that counter (CounterInterpolation).
  platform::MachineTime MonotonicNow() const override;
  void SleepUntil(platform::MachineTime time) const override;
  int64_t LocalWallNow() const override;
};

// The one instance every machine of the host shares (its only state is per thread).
const SystemHostTime& SystemTime();

// The steady clock between its readings, from a cycle counter that runs at one rate on
// every core (the kernel's clock source itself, so its rate is the clock's). Reading the
// counter costs less than half the library's call, and the machine reads the host time at
// every port access. An anchor pairs a counter value with a steady reading; times are
// interpolated from it at the rate measured over the previous span of at least kSpan, and
// a new anchor is taken once kSpan has passed, so a wrong or changed rate costs at most one
// span's error. A steady reading is an anchor only when the counter readings around it
// are about as close as they ever were: a thread stopped in between would pair a counter
// value with a later time. Before the first rate is known, and when the counter runs
// backwards (a core whose counter is not in step), the steady clock is read. Never behind
// a time it has already given.
class CounterInterpolation {
 public:
  static constexpr int64_t kSpan = 1'000'000;  // nanoseconds
  // Counter ticks a bracket may exceed twice the closest one seen (the cost of a steady
  // reading varies a little).
  static constexpr uint64_t kBracketSlack = 512;

  // The time now: `counter` reads the cycle counter, `steady` the steady clock.
  template <class CounterNow, class SteadyNow>
  int64_t Now(CounterNow&& counter, SteadyNow&& steady) {
    const uint64_t before = counter();
    const uint64_t ticks = before - anchor_counter_;
    int64_t now = 0;
    if (ticks < span_ticks_) {
      // At most a span in 32.32 fixed point: far inside 64 bits.
      now = anchor_nanos_ + static_cast<int64_t>((ticks * nanos_per_tick_) >> 32);
    } else {
      now = steady();
      const uint64_t bracket = counter() - before;
      if (bracket < closest_bracket_) closest_bracket_ = bracket;
      if (CloseBracket(bracket)) Anchor(before, now, bracket);
    }
    if (now < given_) now = given_;
    given_ = now;
    return now;
  }

 private:
  bool CloseBracket(uint64_t bracket) const {
    return bracket <= 2 * closest_bracket_ + kBracketSlack;
  }
  void Anchor(uint64_t counter, int64_t now, uint64_t bracket);

  uint64_t anchor_counter_ = 0;
  int64_t anchor_nanos_ = 0;
  bool anchored_ = false;
  uint64_t nanos_per_tick_ = 0;  // 32.32 fixed point
  uint64_t span_ticks_ = 0;      // 0: no rate yet, every reading is the steady clock's
  uint64_t closest_bracket_ = UINT64_MAX;
  uint64_t anchor_bracket_ = 0;  // the anchor's own, judged again as closer ones are seen
  int64_t given_ = INT64_MIN;
};

}  // namespace sonotrace::host
