// The pure texts of coincidences: counter cells, check-file names and their collision rule.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/check_file.h"
#include "engine/clock_texts.h"
#include "screens/coincidence_counter.h"

namespace sonotrace {
namespace {

// In these cases counts up to 9999 are right-aligned in the four characters, and larger ones are
// cut to whole thousands: 10999 gives " 10k", not 11k. The largest uint16_t value, 65535, has a
// form of its own with a plus sign, so it differs from 65534.
TEST(CoincidenceCount, FitsFourCharactersWithoutUnderstating) {
  struct Case {
    uint16_t count;
    const char* text;
  };
  const Case cases[] = {
      {0, "   0"},     {1, "   1"},     {42, "  42"},    {9999, "9999"},  {10000, " 10k"},
      {10999, " 10k"}, {12345, " 12k"}, {65534, " 65k"}, {65535, "65k+"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, FormatCoincidenceCount(c.count).view()) << c.count;
}

TEST(CoincidenceCount, CellsOfTheTwelveSlots) {
  for (uint8_t slot = 0; slot < 12; ++slot) {
    const TextCell cell = CounterCell(slot);
    // Six slots run down each column: slot 7 is in row 1 + 7 % 6 = 2 of column 74. The int{slot}
    // makes a failure print a number, since a uint8_t would print as a character.
    EXPECT_EQ(1 + slot % 6, cell.row) << int{slot};
    EXPECT_EQ(slot < 6 ? 36 : 74, cell.column) << int{slot};
  }
}

TEST(CheckFileName, MonthDayHourMinuteWithoutSpaces) {
  struct Case {
    platform::RtcDate date;
    platform::RtcTime time;
    const char* name;
  };
  const Case cases[] = {
      {{.month_bcd = 0x09, .day_bcd = 0x25}, {.hours_bcd = 0x10, .minutes_bcd = 0x02}, "09251002"},
      {{.month_bcd = 0x09, .day_bcd = 0x07}, {.hours_bcd = 0x09, .minutes_bcd = 0x07}, "09070907"},
      {{.month_bcd = 0x10, .day_bcd = 0x01}, {.hours_bcd = 0x00, .minutes_bcd = 0x00}, "10010000"},
      {{.month_bcd = 0x12, .day_bcd = 0x31}, {.hours_bcd = 0x23, .minutes_bcd = 0x59}, "12312359"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.name, MakeCheckFileName(c.date, c.time).view());
}

// Choice 0 is the base name. Later ones replace the two minute digits with letters counted in base
// 26 from choice 1: choice 27 is 26 steps on, hence BA.
TEST(CheckFileName, ChoicesKeepEightCharactersAndNeverRepeat) {
  const CheckFileName base("09251002");
  EXPECT_EQ("09251002", CheckFileNameChoice(base, 0).view());
  EXPECT_EQ("092510AA", CheckFileNameChoice(base, 1).view());
  EXPECT_EQ("092510AB", CheckFileNameChoice(base, 2).view());
  EXPECT_EQ("092510BA", CheckFileNameChoice(base, 27).view());
  EXPECT_EQ("092510ZZ", CheckFileNameChoice(base, kCheckFileNameChoices - 1).view());
  std::set<std::string> names;
  for (int i = 0; i < kCheckFileNameChoices; ++i) {
    const std::string name(CheckFileNameChoice(base, i).view());
    EXPECT_EQ(8u, name.size());
    // The hour's other minutes share the letter names, never a first name.
    EXPECT_EQ("092510", name.substr(0, 6));
    names.insert(name);
  }
  // The set drops duplicates, so equal sizes prove that no two choices gave the same name.
  EXPECT_EQ(static_cast<std::size_t>(kCheckFileNameChoices), names.size());
}

}  // namespace
}  // namespace sonotrace
