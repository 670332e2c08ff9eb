// The host's steady clock read through the cycle counter: the interpolation against an
// exact clock driven by a synthetic counter (rates, a rate change, a counter that runs
// backwards), and the real clock against the library's steady clock.
#include "host/run/system_host_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <thread>

namespace sonotrace::host {
namespace {

// A counter at `ticks_per_micro` ticks per microsecond from `offset`, and the exact time.
struct SyntheticHost {
  int64_t nanos = 5'000'000'000;
  uint64_t offset = 1'000'000;
  double ticks_per_nano = 3.0;
  double counter = 0;  // ticks since offset
  int steady_reads = 0;

  void Advance(int64_t by) {
    nanos += by;
    counter += static_cast<double>(by) * ticks_per_nano;
  }
  uint64_t Counter() const { return offset + static_cast<uint64_t>(counter); }
};

TEST(CounterInterpolation, FollowsTheSteadyClockAtAnyRateAndReadsItOncePerSpan) {
  for (const double rate : {0.8, 2.5, 3.0, 4.7}) {
    SCOPED_TRACE(rate);
    SyntheticHost host;
    host.ticks_per_nano = rate;
    CounterInterpolation clock;
    std::mt19937 rng(3);
    int64_t previous = INT64_MIN;
    constexpr int kReadings = 200'000;
    for (int i = 0; i < kReadings; ++i) {
      host.Advance(static_cast<int64_t>(rng() % 2'000));  // up to 2 us apart: 0.2 s
      const int64_t now = clock.Now([&] { return host.Counter(); },
                                    [&] {
                                      ++host.steady_reads;
                                      return host.nanos;
                                    });
      ASSERT_GE(now, previous) << "reading " << i;
      ASSERT_LE(std::abs(now - host.nanos), 1'000) << "reading " << i;
      previous = now;
    }
    // About 1 ms of readings while the first rate is measured, then one per span.
    EXPECT_LT(host.steady_reads, kReadings / 50);
  }
}

TEST(CounterInterpolation, ARateChangeCostsOneSpanAndABackwardCounterIsNoPastTime) {
  SyntheticHost host;
  CounterInterpolation clock;
  const auto read = [&] {
    return clock.Now([&] { return host.Counter(); }, [&] { return host.nanos; });
  };
  for (int i = 0; i < 10'000; ++i) {
    host.Advance(1'000);
    read();
  }
  // The counter slows to half its rate, then runs at three times that: wrong for at most a
  // span each time, then right again.
  int64_t previous = read();
  for (const double change : {0.5, 3.0}) {
    SCOPED_TRACE(change);
    host.ticks_per_nano *= change;
    for (int i = 0; i < 10'000; ++i) {
      host.Advance(1'000);
      const int64_t now = read();
      ASSERT_GE(now, previous);
      ASSERT_LE(std::abs(now - host.nanos), CounterInterpolation::kSpan) << i;
      if (i > 3'000) {
        ASSERT_LE(std::abs(now - host.nanos), 1'000) << i;
      }
      previous = now;
    }
  }
  // Another core's counter, far behind: the steady clock answers, never earlier than given.
  host.offset = 0;
  host.counter = 0;
  for (int i = 0; i < 3'000; ++i) {
    host.Advance(1'000);
    const int64_t now = read();
    ASSERT_GE(now, previous);
    ASSERT_LE(std::abs(now - host.nanos), 1'000) << i;
    previous = now;
  }
}

// The thread stops between the counter's reading and the steady clock's (3 ms, at every
// few steady readings): such a reading must not become the anchor, or every time after it
// runs 3 ms ahead.
TEST(CounterInterpolation, AReadingInterruptedByAStopIsNoAnchor) {
  SyntheticHost host;
  CounterInterpolation clock;
  std::mt19937 rng(11);
  int stops = 0;
  for (int i = 0; i < 100'000; ++i) {
    host.Advance(static_cast<int64_t>(rng() % 2'000));
    const int64_t now = clock.Now([&] { return host.Counter(); },
                                  [&] {
                                    if (rng() % 3 == 0) {
                                      ++stops;
                                      host.Advance(3'000'000);
                                    }
                                    host.Advance(30);  // the reading's own cost
                                    return host.nanos;
                                  });
    ASSERT_LE(std::abs(now - host.nanos), 1'000) << "reading " << i;
  }
  EXPECT_GT(stops, 10);
}

TEST(SystemHostTime, MonotonicNowIsTheSteadyClock) {
  const SystemHostTime& host = SystemTime();
  const auto steady = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  int64_t previous = host.MonotonicNow();
  const int64_t end = steady() + 30'000'000;
  int readings = 0;
  while (steady() < end) {
    const int64_t before = steady();
    const int64_t now = host.MonotonicNow();
    const int64_t after = steady();
    ASSERT_GE(now, previous);
    // Generous: a loaded host may stop the thread between the three readings.
    ASSERT_GE(now, before - 2'000'000);
    ASSERT_LE(now, after + 2'000'000);
    previous = now;
    if (++readings % 10'000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace
}  // namespace sonotrace::host
