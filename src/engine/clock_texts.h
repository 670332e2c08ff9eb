// The MMDDhhmm name of a check file, a fresh reading of the BIOS real-time clock. The
// DateTimeStamp of logs and check files comes from program/date_time_stamp.h.
#pragma once

#include "platform/pc.h"
#include "program/catalogue.h"
#include "program/check_file_state.h"
#include "program/date_time_stamp.h"

namespace sonotrace {

struct Program;

// The clock readings, repeated while the BIOS reports that the clock is updating.
platform::RtcTime ReadClockTime(Program& program);
platform::RtcDate ReadClockDate(Program& program);

// Fills `destination` from the clock (time first, then date).
void FormatDateTimeStamp(Program& program, DateTimeStamp& destination);

// Month, day, hour and minute, two digits each, no digit replaced by a space.
CheckFileName MakeCheckFileName(const platform::RtcDate& date, const platform::RtcTime& time);
// Fills the eight name characters of the check-file path from the clock (date first).
void FormatCheckFileName(Program& program);

}  // namespace sonotrace
