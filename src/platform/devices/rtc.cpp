/*
 * Wall-clock time is the start time plus machine time, split into a calendar date and time and
 * handed out as packed BCD. ReadTime and ReadDate first ask Updating and return nothing inside the
 * update window.
 */
#include "platform/devices/rtc.h"

#include <chrono>

namespace sonotrace::platform {

namespace {
constexpr int64_t kSecondsPerDay = 86'400;

int64_t FloorDiv(int64_t value, int64_t divisor) {
  // Rounds towards minus infinity, so times before 1970 land in the right day: -1 second gives day
  // -1, where plain division would give day 0. The divisor must be positive.
  return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}
}  // namespace

Rtc::Rtc(const Clock& clock, int64_t start_local, MachineTime update_window)
    : clock_(clock), start_local_(start_local), update_window_(update_window) {}

int64_t Rtc::FromCivil(const CivilTime& time) {
  using namespace std::chrono;
  const sys_days days{year{time.year} / month{static_cast<unsigned>(time.month)} /
                      day{static_cast<unsigned>(time.day)}};
  const int64_t seconds = static_cast<int64_t>(days.time_since_epoch().count()) * kSecondsPerDay +
                          time.hour * 3600 + time.minute * 60 + time.second;
  return seconds * kNanosPerSecond;
}

CivilTime Rtc::ToCivil(int64_t local) {
  using namespace std::chrono;
  const int64_t seconds = FloorDiv(local, kNanosPerSecond);
  const int64_t days = FloorDiv(seconds, kSecondsPerDay);
  const int64_t in_day = seconds - days * kSecondsPerDay;
  const year_month_day date{sys_days{std::chrono::days{days}}};
  return CivilTime{static_cast<int>(date.year()),          static_cast<int>(unsigned(date.month())),
                   static_cast<int>(unsigned(date.day())), static_cast<int>(in_day / 3600),
                   static_cast<int>(in_day / 60 % 60),     static_cast<int>(in_day % 60)};
}

bool Rtc::Updating() const {
  const int64_t local = LocalNow();
  // The floor keeps the offset into the second within 0..999,999,999 ns, for negative times too.
  return local - FloorDiv(local, kNanosPerSecond) * kNanosPerSecond < update_window_;
}

std::optional<RtcTime> Rtc::ReadTime() const {
  if (Updating()) return std::nullopt;
  const CivilTime now = Now();
  return RtcTime{ToBcd(now.hour), ToBcd(now.minute), ToBcd(now.second)};
}

std::optional<RtcDate> Rtc::ReadDate() const {
  if (Updating()) return std::nullopt;
  const CivilTime now = Now();
  // The century is a byte of its own: 1994 becomes 0x19 and 0x94.
  return RtcDate{ToBcd(now.year / 100), ToBcd(now.year % 100), ToBcd(now.month), ToBcd(now.day)};
}

}  // namespace sonotrace::platform
