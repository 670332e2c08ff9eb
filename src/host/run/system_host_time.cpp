#include "host/run/system_host_time.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include "host/run/host_wakeup.h"
#include "platform/devices/rtc.h"

namespace sonotrace::host {

namespace {

__extension__ using UInt128 = unsigned __int128;

int64_t SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Whether the steady clock is kept on the cycle counter: then the kernel found it running
// at one rate, in step on every core.
bool SteadyClockIsTheCounter() {
#if defined(__x86_64__)
  std::ifstream source("/sys/devices/system/clocksource/clocksource0/current_clocksource");
  std::string name;
  return static_cast<bool>(source >> name) && name == "tsc";
#else
  return false;
#endif
}

// Decided once, before main: no guard to check at every reading.
const bool kUseCounter = SteadyClockIsTheCounter();

}  // namespace

void CounterInterpolation::Anchor(uint64_t counter, int64_t now, uint64_t bracket) {
  // The first anchors are taken before the closest bracket is known: one that no longer
  // looks close measures no rate and is replaced.
  if (anchored_ && CloseBracket(anchor_bracket_) && counter >= anchor_counter_) {
    const int64_t span = now - anchor_nanos_;
    // Measuring the first rate: the anchor stays until a span has passed.
    if (span_ticks_ == 0 && span < kSpan) return;
    // A span ends early when the counter runs faster than measured: its rate is still the
    // new one (a very short span, where the readings' own cost would show, keeps the old).
    if (span >= kSpan / 16 && counter > anchor_counter_) {
      const auto rate =
          static_cast<uint64_t>((static_cast<UInt128>(span) << 32) / (counter - anchor_counter_));
      if (rate > 0) {
        nanos_per_tick_ = rate;
        span_ticks_ = static_cast<uint64_t>((static_cast<UInt128>(kSpan) << 32) / rate);
      }
    }
  }
  anchor_counter_ = counter;
  anchor_nanos_ = now;
  anchor_bracket_ = bracket;
  anchored_ = true;
}

platform::MachineTime SystemHostTime::MonotonicNow() const {
#if defined(__x86_64__)
  if (kUseCounter) {
    thread_local CounterInterpolation clock;
    return clock.Now([] { return static_cast<uint64_t>(__rdtsc()); }, SteadyNow);
  }
#endif
  return SteadyNow();
}

void SystemHostTime::SleepUntil(platform::MachineTime time) const { SleepUntilWoken(time); }

int64_t SystemHostTime::LocalWallNow() const {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto fraction = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            now.time_since_epoch() % std::chrono::seconds(1))
                            .count();
  return platform::Rtc::FromCivil(platform::CivilTime{local.tm_year + 1900, local.tm_mon + 1,
                                                      local.tm_mday, local.tm_hour, local.tm_min,
                                                      local.tm_sec}) +
         (fraction < 0 ? 0 : fraction);
}

const SystemHostTime& SystemTime() {
  static const SystemHostTime time;
  return time;
}

}  // namespace sonotrace::host
