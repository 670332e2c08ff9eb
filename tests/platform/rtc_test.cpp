// The real-time clock: packed BCD readings that follow machine time, and the failure while
// the clock updates at the start of each second.
#include "platform/devices/rtc.h"

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "support/fixed_host_time.h"
#include "support/test_machine.h"

namespace sonotrace::platform {
namespace {

constexpr MachineTime kMs = 1'000'000;
const test_support::FixedHostTime host_time;

// The clock starts at 23:59:58, so 2.5 s later it is half a second into the year 2000. Readings at
// half seconds stay clear of the update window. BCD puts each decimal digit in four bits: 59 reads
// as 0x59, and the year 1999 is split into 0x19 and 0x99.
TEST(Rtc, ReadsPackedBcdAndFollowsMachineTime) {
  Clock clock(TimeMode::kVirtual, host_time);
  Rtc rtc(clock, Rtc::FromCivil({1999, 12, 31, 23, 59, 58}), 2 * kMs);
  struct Case {
    MachineTime at;
    RtcTime time;
    RtcDate date;
  };
  // clang-format off
  const Case cases[] = {
      {500 * kMs,  {0x23, 0x59, 0x58}, {0x19, 0x99, 0x12, 0x31}},
      {1500 * kMs, {0x23, 0x59, 0x59}, {0x19, 0x99, 0x12, 0x31}},
      {2500 * kMs, {0x00, 0x00, 0x00}, {0x20, 0x00, 0x01, 0x01}},  // the century turns
      {2500 * kMs + 86'399 * kNanosPerSecond, {0x23, 0x59, 0x59}, {0x20, 0x00, 0x01, 0x01}},
  };
  // clang-format on
  for (const Case& c : cases) {
    clock.WaitUntil(c.at);
    const auto time = rtc.ReadTime();
    const auto date = rtc.ReadDate();
    // Fatal on failure, because the lines below dereference both readings.
    ASSERT_TRUE(time && date) << c.at;
    EXPECT_EQ(time->hours_bcd, c.time.hours_bcd);
    EXPECT_EQ(time->minutes_bcd, c.time.minutes_bcd);
    EXPECT_EQ(time->seconds_bcd, c.time.seconds_bcd);
    EXPECT_EQ(date->century_bcd, c.date.century_bcd);
    EXPECT_EQ(date->year_bcd, c.date.year_bcd);
    EXPECT_EQ(date->month_bcd, c.date.month_bcd);
    EXPECT_EQ(date->day_bcd, c.date.day_bcd);
  }
}

TEST(Rtc, LeapDayAndCivilRoundTrip) {
  const CivilTime leap{2024, 2, 29, 13, 7, 9};
  EXPECT_EQ(Rtc::ToCivil(Rtc::FromCivil(leap)), leap);
  // 13:07:09 plus 11 hours passes midnight, and the day after 29 February must be 1 March.
  EXPECT_EQ(Rtc::ToCivil(Rtc::FromCivil(leap) + 11 * 3600 * kNanosPerSecond),
            (CivilTime{2024, 3, 1, 0, 7, 9}));
}

TEST(Rtc, FailsOnlyInTheUpdateWindowOfEachSecond) {
  Clock clock(TimeMode::kVirtual, host_time);
  Rtc rtc(clock, Rtc::FromCivil({2024, 3, 15, 12, 0, 0}), 2 * kMs);
  // The window is half open: readings fail from the start of the second up to 1,999,999 ns and
  // succeed at 2,000,000 ns. Second 0 shows that it also applies at the very start, and 7 that it
  // still does after a jump over several seconds.
  for (MachineTime second : {0, 1, 7}) {
    const MachineTime start = second * kNanosPerSecond;
    clock.WaitUntil(start);
    EXPECT_FALSE(rtc.ReadTime().has_value()) << second;
    EXPECT_FALSE(rtc.ReadDate().has_value()) << second;
    clock.WaitUntil(start + 2 * kMs - 1);
    EXPECT_FALSE(rtc.ReadTime().has_value()) << second;
    clock.WaitUntil(start + 2 * kMs);
    EXPECT_TRUE(rtc.ReadTime().has_value()) << second;
    EXPECT_TRUE(rtc.ReadDate().has_value()) << second;
  }
}

TEST(Rtc, ProgramRetryGetsThroughTheWindow) {
  // The program retries a failed reading; each BIOS call costs bus cycles, so the retry
  // loop ends even in virtual time.
  test_support::TestMachine tm;
  Machine& m = tm.machine();
  int attempts = 0;
  std::optional<RtcTime> time;
  while (!(time = m.ReadRtcTime())) ++attempts;
  // At least one failure is required; otherwise the test would pass without ever meeting the
  // window.
  EXPECT_GT(attempts, 0) << "the configured start is exactly on a second";
  EXPECT_EQ(time->hours_bcd, 0x12);
  // Still second 0: the retries ended within the second in which they began.
  EXPECT_EQ(time->seconds_bcd, 0x00);
}

TEST(Rtc, MachineWithoutAConfiguredStartShowsTheHostsLocalTime) {
  const test_support::FixedHostTime host({2031, 7, 4, 9, 30, 5});
  MachineConfig config;
  config.time_mode = TimeMode::kVirtual;
  // The configuration holds a pointer, so the host time is declared before the machine and
  // outlives it.
  config.host_time = &host;
  Machine machine(config);
  // Now() gives the civil time directly and not as an optional reading, so no retry is needed
  // although the machine has only just been built.
  EXPECT_EQ(machine.rtc().Now(), (CivilTime{2031, 7, 4, 9, 30, 5}));
}

}  // namespace
}  // namespace sonotrace::platform
