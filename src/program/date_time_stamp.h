// The DateTimeStamp: the 18-character date and time text of pattern files, check files and
// the log, "HH:MM  DD Mon YYYY" with a space for a tens digit of 0 in the hour and the day
// (" 9:07   7 Sep 2000").
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/pc.h"
#include "program/catalogue.h"

namespace sonotrace {

struct Program;

// Character positions, counted from 0.
inline constexpr std::size_t kStampHourTens = 0;
inline constexpr std::size_t kStampDayTens = 7;
inline constexpr std::size_t kStampMonth = 9;  // a space and three letters
inline constexpr std::size_t kStampYear = 14;

// The stamp of the clock readings. A month the clock should never give (outside 1..12)
// yields " ???" in place of the month name.
DateTimeStamp MakeDateTimeStamp(const platform::RtcTime& time, const platform::RtcDate& date);

// 18 spaces: the CreationDate of a pattern that does not exist.
DateTimeStamp BlankDateTimeStamp();

// The clock readings, repeated while the BIOS reports that the clock is updating.
platform::RtcTime ReadClockTime(Program& program);
platform::RtcDate ReadClockDate(Program& program);
// Fills `destination` from the clock (time first, then date).
void FormatDateTimeStamp(Program& program, DateTimeStamp& destination);

inline std::string_view View(const DateTimeStamp& stamp) { return {stamp.data(), stamp.size()}; }

}  // namespace sonotrace
