/*
 * Turns the clock's BCD bytes into the eight-character name and puts it into the check-file path
 * at the name's offset, leaving the rest of the path as it was.
 */
#include "engine/clock_texts.h"

#include "program/date_time_stamp.h"
#include "program/program.h"

namespace sonotrace {
namespace {

void PutBcd(CheckFileName& name, std::size_t offset, uint8_t bcd) {
  // Each half of a BCD byte is one decimal digit, so 0x25 becomes '2' and '5'.
  name.chars[offset] = static_cast<char>('0' + (bcd >> 4));
  name.chars[offset + 1] = static_cast<char>('0' + (bcd & 0x0F));
}

}  // namespace

CheckFileName MakeCheckFileName(const platform::RtcDate& date, const platform::RtcTime& time) {
  CheckFileName name;
  PutBcd(name, 0, date.month_bcd);
  PutBcd(name, 2, date.day_bcd);
  PutBcd(name, 4, time.hours_bcd);
  PutBcd(name, 6, time.minutes_bcd);
  return name;
}

void FormatCheckFileName(Program& program) {
  const platform::RtcDate date = ReadClockDate(program);
  const platform::RtcTime time = ReadClockTime(program);
  program.comparison.check_file.path.Put(kCheckPathNameOffset,
                                         MakeCheckFileName(date, time).view());
}

}  // namespace sonotrace
