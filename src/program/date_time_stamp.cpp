/*
 * Turns BCD clock readings into the fixed 18-character stamp. Control runs from the two clock
 * reads, each repeated until it yields a value, through a formatting step that touches no program
 * state, to the caller's stamp. The formatter starts from a blank stamp, so the positions it skips
 * stay spaces.
 */
#include "program/date_time_stamp.h"

#include <cstdint>

#include "program/program.h"

namespace sonotrace {
namespace {

// Each entry is four characters with its leading space, so month m starts at (m - 1) * 4:
// September, at 32, gives " Sep".
constexpr std::string_view kMonthNames = " Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";
constexpr std::string_view kUnknownMonth = " ???";
constexpr std::size_t kMonthNameChars = 4;

char Digit(uint8_t nibble) { return static_cast<char>('0' + nibble); }
uint8_t Tens(uint8_t bcd) { return bcd >> 4; }
uint8_t Units(uint8_t bcd) { return bcd & 0x0F; }
// A tens digit of 0 is shown as a space (hour and day).
char TensOrSpace(uint8_t bcd) { return Tens(bcd) == 0 ? ' ' : Digit(Tens(bcd)); }

}  // namespace

DateTimeStamp MakeDateTimeStamp(const platform::RtcTime& time, const platform::RtcDate& date) {
  DateTimeStamp stamp = BlankDateTimeStamp();
  stamp[0] = TensOrSpace(time.hours_bcd);
  stamp[1] = Digit(Units(time.hours_bcd));
  stamp[2] = ':';
  stamp[3] = Digit(Tens(time.minutes_bcd));
  stamp[4] = Digit(Units(time.minutes_bcd));
  stamp[kStampDayTens] = TensOrSpace(date.day_bcd);
  stamp[kStampDayTens + 1] = Digit(Units(date.day_bcd));
  // The month as the clock codes it: its units digit, plus 10 when the tens digit is set.
  const int month = Units(date.month_bcd) + (Tens(date.month_bcd) != 0 ? 10 : 0);
  // BCD 0x12 gives 2 + 10 = 12 and picks " Dec" at 44. The range test keeps substr inside the
  // table; 0 or 13 takes the unknown text.
  const std::string_view name =
      (month >= 1 && month <= 12)
          ? kMonthNames.substr((month - 1) * kMonthNameChars, kMonthNameChars)
          : kUnknownMonth;
  for (std::size_t i = 0; i < kMonthNameChars; ++i) stamp[kStampMonth + i] = name[i];
  stamp[kStampYear] = Digit(Tens(date.century_bcd));
  stamp[kStampYear + 1] = Digit(Units(date.century_bcd));
  stamp[kStampYear + 2] = Digit(Tens(date.year_bcd));
  stamp[kStampYear + 3] = Digit(Units(date.year_bcd));
  return stamp;
}

DateTimeStamp BlankDateTimeStamp() {
  DateTimeStamp stamp;
  stamp.fill(' ');
  return stamp;
}

platform::RtcTime ReadClockTime(Program& program) {
  // There is no retry limit: this returns only once the clock yields a reading.
  for (;;) {
    if (const auto time = program.pc.ReadRtcTime()) return *time;
  }
}

platform::RtcDate ReadClockDate(Program& program) {
  for (;;) {
    if (const auto date = program.pc.ReadRtcDate()) return *date;
  }
}

void FormatDateTimeStamp(Program& program, DateTimeStamp& destination) {
  const platform::RtcTime time = ReadClockTime(program);
  const platform::RtcDate date = ReadClockDate(program);
  destination = MakeDateTimeStamp(time, date);
}

}  // namespace sonotrace
