// Number texts, DateTimeStamps, the library's paths and the texts naming one pattern.
#include <gtest/gtest.h>

#include <string>

#include "program/date_time_stamp.h"
#include "program/library_paths.h"
#include "program/number_text.h"

namespace sonotrace {
namespace {

// The width is a minimum: shorter numbers are filled on the left and longer ones are not cut, so
// 1234 at width 3 stays 1234.
TEST(NumberText, PadsToTheWidthAndKeepsEveryDigit) {
  struct Case {
    uint32_t value;
    uint8_t width;
    const char* zero_padded;
    const char* space_padded;
  };
  const Case cases[] = {
      {7, 3, "007", "  7"},
      {0, 3, "000", "  0"},
      {255, 3, "255", "255"},
      {1234, 3, "1234", "1234"},
      {0, 0, "0", "0"},
      {42, 1, "42", "42"},
      {65535, 4, "65535", "65535"},
      {4294967295u, 12, "004294967295", "  4294967295"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.zero_padded, FormatNumberZeroPadded(c.value, c.width));
    EXPECT_EQ(c.space_padded, FormatNumberSpacePadded(c.value, c.width));
  }
}

// The arguments are packed BCD, so 0x23 means 23 hours. The seconds are fixed and nonzero, and no
// expected stamp shows them.
platform::RtcTime Time(uint8_t hours_bcd, uint8_t minutes_bcd) {
  return {.hours_bcd = hours_bcd, .minutes_bcd = minutes_bcd, .seconds_bcd = 0x31};
}
// Year and century default to 2000, so a case passes them only when the year matters; 0x99 with
// 0x19 gives 1999.
platform::RtcDate Date(uint8_t day_bcd, uint8_t month_bcd, uint8_t year_bcd = 0x00,
                       uint8_t century_bcd = 0x20) {
  return {
      .century_bcd = century_bcd, .year_bcd = year_bcd, .month_bcd = month_bcd, .day_bcd = day_bcd};
}

// Hours and days below 10 get a space in place of the leading zero while minutes keep both digits,
// so each stamp here is 18 characters long and its columns line up.
TEST(DateTimeStamp, LayoutOfTheClockReadings) {
  struct Case {
    platform::RtcTime time;
    platform::RtcDate date;
    const char* stamp;
  };
  const Case cases[] = {
      {Time(0x09, 0x07), Date(0x07, 0x09), " 9:07   7 Sep 2000"},
      {Time(0x08, 0x30), Date(0x05, 0x10), " 8:30   5 Oct 2000"},  // the 5th, half past eight
      {Time(0x23, 0x15), Date(0x25, 0x12, 0x99, 0x19), "23:15  25 Dec 1999"},
      {Time(0x00, 0x00), Date(0x01, 0x01, 0x26), " 0:00   1 Jan 2026"},
      {Time(0x10, 0x02), Date(0x30, 0x11), "10:02  30 Nov 2000"},
      {Time(0x12, 0x59), Date(0x10, 0x03), "12:59  10 Mar 2000"},  // day 10 keeps its 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.stamp, View(MakeDateTimeStamp(c.time, c.date)));
  }
}

TEST(DateTimeStamp, MonthOutsideTheTableStaysInsideTheText) {
  // Month 0 and month 19 (tens digit set, units 9) have no name.
  EXPECT_EQ(" 9:07   7 ??? 2000", View(MakeDateTimeStamp(Time(0x09, 0x07), Date(0x07, 0x00))));
  // The units digit alone would pick September, so 0x19 shows that the tens digit counts too.
  EXPECT_EQ(" 9:07   7 ??? 2000", View(MakeDateTimeStamp(Time(0x09, 0x07), Date(0x07, 0x19))));
}

// The number is zero-padded to three digits, so 4 becomes 004 and 255 fills the field; each
// escaped pair is one backslash in the path.
TEST(LibraryPaths, PutTheThreeDigitNumberInPlace) {
  EXPECT_EQ("patterns\\patt007.wav", MakePatternFileName(7).view());
  EXPECT_EQ("patterns\\patt255.wav", MakePatternFileName(255).view());
  EXPECT_EQ("checks\\check004", MakeCheckDirectoryName(4).view());
  EXPECT_EQ("checks\\check120\\*.*", MakeCheckSearchPattern(120).view());
}

}  // namespace
}  // namespace sonotrace
