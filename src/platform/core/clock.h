// The machine clock: one time line for every device, in one of three modes.
//
// - live: machine time is host monotonic time since the machine started; waiting for a due
//   event sleeps until it.
// - file: machine time is host time plus all idle time skipped so far; waiting jumps straight
//   to the due event, so computing takes real time and waiting takes none. Host time counts
//   only while the process runs: a gap between two readings of the clock longer than
//   kFileHostGapLimit (the process was descheduled on a busy host, the disk stalled) counts
//   as that limit, so a recording gives the same results however loaded the host is.
// - virtual: for tests. Only waits and bus cycles move time, so a run is exactly repeatable.
//
// In the live and file modes, host time spent waiting for the samples of a read input (a
// pipe whose producer is slow) is not machine time: time follows the data.
#pragma once

#include "platform/core/time.h"
#include "platform/host_time.h"

namespace sonotrace::platform {

enum class TimeMode { kLive, kFile, kVirtual };

class Clock {
 public:
  // What one port access costs in virtual time: about one ISA bus cycle, so that a program
  // polling a port makes progress.
  static constexpr MachineTime kBusCycle = 1 * kNanosPerMicrosecond;
  // File mode: the most host time one gap between readings counts. Above the longest
  // stretch the program computes without a service call (the 12-pattern reference kernel,
  // about 10 ms), well below the 41.7 ms in which a comparison block must be taken.
  static constexpr MachineTime kFileHostGapLimit = 12'000 * kNanosPerMicrosecond;

  // `host` gives the host's monotonic time and sleep, and must outlive the clock.
  Clock(TimeMode mode, const HostTime& host);

  TimeMode mode() const { return mode_; }
  MachineTime Now() const;
  // Now(), given HostElapsed() as just read. (Inline, as the bus cycles: a service round
  // of the machine asks at every Pc call.)
  MachineTime NowAtHost(MachineTime host_elapsed) const {
    switch (mode_) {
      case TimeMode::kLive:
        return host_elapsed - excluded_;
      case TimeMode::kFile:
        return CountedHost(host_elapsed - excluded_) + skipped_;
      case TimeMode::kVirtual:
        break;
    }
    return virtual_now_;
  }
  // For the span of one port access: Now() takes this host time instead of reading the
  // host clock again (the access reaches its device microseconds after the reading).
  // Never earlier than a time already given out, so machine time stays monotonic.
  void HoldHostTime(MachineTime host_elapsed) {
    held_host_ = host_elapsed > last_host_ ? host_elapsed : last_host_;
    holding_ = true;
  }
  void ReleaseHostTime() { holding_ = false; }
  // Lets machine time reach `due` (nothing when it already has): sleeps when live, jumps in
  // the file and virtual modes.
  void WaitUntil(MachineTime due);
  // Charges bus cycles of port accesses; only virtual time moves by them, since in the other
  // modes host time already passes while the access runs.
  void ChargeBusCycles(int cycles) {
    if (mode_ == TimeMode::kVirtual && cycles > 0) virtual_now_ += kBusCycle * cycles;
  }
  // Host time `host_nanos` went by waiting for input data: machine time stands still over it
  // (not in virtual mode, where host time is no machine time anyway).
  void ExcludeHostTime(MachineTime host_nanos);
  // Host time `host_nanos` that just went by in a wait that is the machine's own (a live
  // capture device's read): file mode counts it in full, not as a gap of the process.
  void CountHostTime(MachineTime host_nanos);
  // Host monotonic time since the start, whatever the mode (for rate limits of host work).
  MachineTime HostElapsed() const {
    latest_host_ = host_.MonotonicNow() - start_;
    return latest_host_;
  }
  // HostElapsed() for work that only needs a recent reading (the host poll's rate limit
  // after an idle wait): in file mode the latest reading taken, by the wait's own service
  // round or the events it ran microseconds ago (a wait jumps, it takes no host time); in
  // the other modes a fresh one (a live wait slept).
  MachineTime RecentHostElapsed() const {
    return mode_ == TimeMode::kFile ? latest_host_ : HostElapsed();
  }

 private:
  MachineTime HeldOrFreshHost() const;
  // File mode: the host time counted up to the reading `host_elapsed`.
  MachineTime CountedHost(MachineTime host_elapsed) const {
    if (host_elapsed > counted_up_to_) {
      const MachineTime gap = host_elapsed - counted_up_to_;
      counted_host_ += gap < kFileHostGapLimit ? gap : kFileHostGapLimit;
      counted_up_to_ = host_elapsed;
    }
    return counted_host_;
  }
  TimeMode mode_ = TimeMode::kVirtual;
  const HostTime& host_;
  MachineTime start_;          // the host's monotonic time when the clock started
  MachineTime skipped_ = 0;    // file mode: idle time jumped over
  MachineTime excluded_ = 0;   // live and file modes: host time spent waiting for input
  MachineTime held_host_ = 0;  // the host time held for one port access
  bool holding_ = false;
  mutable MachineTime last_host_ = 0;      // the latest host time Now() has read
  MachineTime virtual_now_ = 0;            // virtual mode
  mutable MachineTime counted_host_ = 0;   // file mode: host time counted so far
  mutable MachineTime counted_up_to_ = 0;  // file mode: the reading it was counted to
  mutable MachineTime latest_host_ = 0;    // the latest HostElapsed() reading
};

}  // namespace sonotrace::platform
