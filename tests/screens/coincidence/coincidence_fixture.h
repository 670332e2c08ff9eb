// A comparison ready for coincidences: patterns 3 (a Cyrillic remark), 4 (an empty remark)
// and 7 (the default remark) in the CompareSet, their check directories made, the clock at
// 10:02 on 25 September 2000.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "library/pattern_file.h"
#include "library/pattern_library.h"
#include "program/library_paths.h"
#include "support/program_fixture.h"

namespace sonotrace::test_support {

inline constexpr std::string_view kDoorRemark = "\x84\xa2\xa5\xe0\xec";  // code page 866

class CoincidenceTest : public ProgramTest {
 protected:
  // The pattern files are written between two scans, so the second scan runs with all three on
  // disk before the compare set is built. The check directories come after the set because they
  // follow compare_count and compare_numbers.
  CoincidenceTest() {
    ScanPatternLibrary(program);
    SetRemark(3, kDoorRemark);
    SetRemark(4, "");
    for (uint8_t n : {3, 4, 7}) WritePatternFile(program, n);
    ScanPatternLibrary(program);
    BuildCompareSet(program, /*has_mmx=*/true);
    MakeCheckDirectories();
    program.settings.threshold = 32;
    SetClock(0x09, 0x25, 0x10, 0x02);
    SetStamp(program.comparison.start_stamp, "10:00  25 Sep 2000");
    SetStamp(program.comparison.now_stamp, "10:02  25 Sep 2000");
  }

  // Pattern numbers start at 1, so pattern 3 fills remarks[2]. The record is cleared first, so a
  // shorter text leaves no characters of the old one behind; the text must fit in chars.
  void SetRemark(uint8_t n, std::string_view text) {
    Remark& remark = program.catalogue.remarks[n - 1];
    remark = Remark{};
    remark.length = static_cast<uint8_t>(text.size());
    std::memcpy(remark.chars.data(), text.data(), text.size());
  }
  // As the comparison start makes them.
  void MakeCheckDirectories() {
    pc.MakeDirectory(kChecksDirectory);
    for (int slot = 0; slot < program.settings.compare_count; ++slot) {
      pc.MakeDirectory(MakeCheckDirectoryName(program.settings.compare_numbers[slot]));
    }
  }
  // The arguments are BCD, as the real-time clock delivers them: 0x25 is day 25. The year stays
  // 2000 and the seconds 17.
  void SetClock(uint8_t month_bcd, uint8_t day_bcd, uint8_t hours_bcd, uint8_t minutes_bcd) {
    pc.rtc_date = {
        .century_bcd = 0x20, .year_bcd = 0x00, .month_bcd = month_bcd, .day_bcd = day_bcd};
    pc.rtc_time = {.hours_bcd = hours_bcd, .minutes_bcd = minutes_bcd, .seconds_bcd = 0x17};
  }
  // Copies exactly stamp.size() characters, so the text must be at least that long.
  static void SetStamp(DateTimeStamp& stamp, std::string_view text) {
    std::memcpy(stamp.data(), text.data(), stamp.size());
  }
  std::string Log() const {
    const std::vector<uint8_t> bytes = ReadHostFile("listing.lst");
    return {bytes.begin(), bytes.end()};
  }
  // Binary mode keeps the CR LF pairs, so the result compares byte for byte with Log().
  static std::string Fixture(std::string_view name) {
    std::ifstream in(std::string(SONOTRACE_SOURCE_DIR "/tests/fixtures/coincidence/").append(name),
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

}  // namespace sonotrace::test_support
