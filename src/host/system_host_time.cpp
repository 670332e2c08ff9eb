/*
 * Reads the host's clocks for the machine. MonotonicNow and SleepUntil share the steady clock's
 * epoch, so a reading plus a delay can be handed straight to the sleep. Wall time is built
 * separately, from the system clock's local civil fields.
 */
#include "host/system_host_time.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "platform/devices/rtc.h"

namespace sonotrace::host {

platform::MachineTime SystemHostTime::MonotonicNow() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SystemHostTime::SleepUntil(platform::MachineTime time) const {
  std::this_thread::sleep_until(
      std::chrono::steady_clock::time_point(std::chrono::nanoseconds(time)));
}

int64_t SystemHostTime::LocalWallNow() const {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto fraction = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            now.time_since_epoch() % std::chrono::seconds(1))
                            .count();
  // tm counts years from 1900 and months from 0, and its fields stop at whole seconds, so the
  // nanoseconds are added back. Before 1970 the remainder can be negative and is taken as 0.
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
