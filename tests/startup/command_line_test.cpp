#include "startup/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "screens/exits.h"
#include "startup/usage_text.h"
#include "support/scripted_pc.h"
#include "support/test_machine.h"

namespace sonotrace {
namespace {

std::optional<Settings> Parse(std::string_view tail, Settings start = {}) {
  return ParseCommandTail(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(tail.data()), tail.size()), start);
}

std::vector<uint8_t> Numbers(const Settings& settings) {
  return {settings.compare_numbers.begin(),
          settings.compare_numbers.begin() + settings.compare_count};
}

TEST(CommandTail, EmptyOrSingleCharacterKeepsEveryDefault) {
  for (std::string_view tail : {"", " ", "/", "x"}) {
    SCOPED_TRACE("tail '" + std::string(tail) + "'");
    const std::optional<Settings> parsed = Parse(tail);
    ASSERT_TRUE(parsed.has_value());
    const Settings defaults;
    EXPECT_EQ(parsed->source, defaults.source);
    EXPECT_EQ(parsed->input_volume, 22);
    EXPECT_EQ(parsed->output_volume, 22);
    EXPECT_EQ(parsed->threshold, 32);
    EXPECT_EQ(parsed->scrolling, 1);
    EXPECT_EQ(parsed->check_files | parsed->auto_exit | parsed->immediate, 0);
    EXPECT_EQ(parsed->compare_count, 0);
  }
}

TEST(CommandTail, BadCommandLines) {
  for (std::string_view tail : {
           "  ",     // two characters, no "/"
           "abc",    // no "/"
           "/x",     // not an option letter
           "/s ",    // /s needs L, C or M
           "/sx",    // likewise
           "/s",     // the value cut off by the end of the tail
           "/v32",   // volumes are 0..31
           "/o32",   //
           "/t55",   // the threshold is 0..54
           "/v",     // a value is needed
           "/vx",    //
           "/t 5",   //
           "/p0",    // pattern numbers are 1..255
           "/p256",  //
           "/p1,0",  // a bad later number spoils the list
           "/a/",    // "/" at the end: the carriage return is no letter
           "/i /q",  // one bad option among good ones
           "/\x13",  // bit 5 set gives "3", not a letter
       }) {
    SCOPED_TRACE("tail '" + std::string(tail) + "'");
    EXPECT_FALSE(Parse(tail).has_value());
  }
}

TEST(CommandTail, SourceLetterInEitherCase) {
  struct Case {
    std::string_view tail;
    uint8_t source;
  };
  for (const Case& c :
       {Case{"/sL", kSourceLineIn}, Case{"/sl", kSourceLineIn}, Case{"/Sc", kSourceCd},
        Case{"/sC", kSourceCd}, Case{"/sm", kSourceMicrophone}, Case{"/SM", kSourceMicrophone},
        Case{"/sMicrophone", kSourceMicrophone}}) {
    SCOPED_TRACE(std::string(c.tail));
    const std::optional<Settings> parsed = Parse(c.tail, Settings{.source = 2});
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->source, c.source);
  }
}

TEST(CommandTail, TwoDigitValues) {
  struct Case {
    std::string_view tail;
    uint8_t input_volume, output_volume, threshold;
  };
  for (const Case& c : {
           Case{"/v31", 31, 22, 32},
           Case{"/v7", 7, 22, 32},
           Case{"/v007", 0, 22, 32},  // two digits are read, the third ignored
           Case{"/v123", 12, 22, 32},
           Case{"/v10 /v20", 20, 22, 32},  // the later one wins
           Case{"/o0/t54", 22, 0, 54},
           Case{"/T5x", 22, 22, 5},
           Case{"/V3/O4/T9", 3, 4, 9},
       }) {
    SCOPED_TRACE(std::string(c.tail));
    const std::optional<Settings> parsed = Parse(c.tail);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->input_volume, c.input_volume);
    EXPECT_EQ(parsed->output_volume, c.output_volume);
    EXPECT_EQ(parsed->threshold, c.threshold);
  }
}

TEST(CommandTail, ScanGoesOnFromTheLetterSoASeparatorSlashStillStartsAnOption) {
  const std::optional<Settings> parsed = Parse("/p1/c/p2,3/a");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(Numbers(*parsed), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(parsed->check_files, 1);
  EXPECT_EQ(parsed->auto_exit, 1);
}

TEST(CommandTail, FlagsAndTheirIgnoredTails) {
  const std::optional<Settings> parsed = Parse("/aXYZ/c/i /G");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->auto_exit, 1);
  EXPECT_EQ(parsed->check_files, 1);
  EXPECT_EQ(parsed->immediate, 1);
  EXPECT_EQ(parsed->scrolling, 0);
  EXPECT_EQ(parsed->vertical_sync, 0);  // no option sets it
}

TEST(CommandTail, PatternLists) {
  struct Case {
    std::string_view tail;
    std::vector<uint8_t> numbers;
  };
  for (const Case& c : {
           Case{"/p1", {1}},
           Case{"/P1", {1}},
           Case{"/p255", {255}},
           Case{"/p5,3,5", {5, 3, 5}},       // order and repeats kept
           Case{"/p1234,5", {123}},          // the fourth digit separates, "," ends
           Case{"/p1;2 3,4", {1, 2, 3, 4}},  // any character separates
           Case{"/p1,2 /p3", {1, 2, 3}},     // lists add up
           Case{"/p ", {}},                  // an empty list is no error
           Case{"/p", {}},                   //
           Case{"/p7,", {7}},                // the list ends at the end of the tail
           Case{"/p7,,8", {7}},              // no digit after the separator: ends
           Case{"/p1,2,3,4,5,6,7,8,9,10,11,12,13", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
           Case{"/p1,2,3,4,5,6,7,8,9,10,11,12 /p200", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
       }) {
    SCOPED_TRACE(std::string(c.tail));
    const std::optional<Settings> parsed = Parse(c.tail);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(Numbers(*parsed), c.numbers);
  }
}

TEST(OptionLetter, OnlyTheNineLettersInEitherCase) {
  std::string accepted;
  for (int c = 0; c < 256; ++c) {
    if (IsOptionLetter(static_cast<uint8_t>(c))) accepted.push_back(static_cast<char>(c));
  }
  EXPECT_EQ(accepted, "ACGIOPSTVacgiopstv");
}

// The Program-level parser reads the tail from the program segment prefix.
TEST(ParseCommandLine, ReadsTheTailFromTheProgramSegment) {
  test_support::ScriptedPc pc;
  pc.program_segment = 0x0ABC;
  pc.SetCommandTail(" /sM /v05 /p3,7 /a");
  Program program(pc);
  ParseCommandLine(program);
  EXPECT_EQ(program.settings.source, kSourceMicrophone);
  EXPECT_EQ(program.settings.input_volume, 5);
  EXPECT_EQ(program.settings.auto_exit, 1);
  EXPECT_EQ(Numbers(program.settings), (std::vector<uint8_t>{3, 7}));
  EXPECT_TRUE(pc.teletype_text.empty());
}

// A length byte beyond the prefix reads no further than its 127 characters.
TEST(ParseCommandLine, OverlongLengthByteStaysInsideThePrefix) {
  test_support::ScriptedPc pc;
  pc.SetCommandTail("/c");
  const uint32_t tail = (static_cast<uint32_t>(pc.program_segment) << 4) + 0x80;
  pc.ram[tail] = 0xFF;
  for (uint32_t i = 0x83; i < 0x100; ++i) pc.ram[(pc.program_segment << 4) + i] = ' ';
  pc.ram[(pc.program_segment << 4) + 0x100] = '/';  // past the prefix: must not be read
  pc.ram[(pc.program_segment << 4) + 0x101] = 'x';
  Program program(pc);
  ParseCommandLine(program);
  EXPECT_EQ(program.settings.check_files, 1);
}

std::string ExpectedUsageText() {
  std::string text;
  for (std::string_view line : kUsageLines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

TEST(ParseCommandLine, BadTailShowsUsageAndEndsWithCodeZero) {
  test_support::ScriptedPc pc;
  pc.SetCommandTail("/q");
  Program program(pc);
  try {
    ParseCommandLine(program);
    FAIL() << "a bad command line must end the program";
  } catch (const platform::ProgramTermination& termination) {
    EXPECT_EQ(termination.exit_code, 0);
  }
  EXPECT_EQ(pc.teletype_start_row, 5);
  EXPECT_EQ(pc.teletype_start_column, 0);
  EXPECT_EQ(pc.teletype_text, ExpectedUsageText());
  EXPECT_EQ(std::count(pc.teletype_colours.begin(), pc.teletype_colours.end(), 7),
            static_cast<long>(pc.teletype_colours.size()));
}

TEST(UsageText, LinesAsShown) {
  // The lines users see; a changed blank or letter is a fault.
  const std::vector<std::string_view> expected = {
      "Valid command line options are:",
      "",
      "  /sL     - signal source: Line-In",
      "  /sC     - signal source: CD",
      "  /sM     - signal source: Microphone",
      "",
      "  /vXX    - input  signal volume  XX=[0..31]",
      "  /oXX    - output signal volume  XX=[0..31]",
      "  /tXX    - comparison threshold  XX=[0..54]",
      "  /pX,X,. - numbers of patterns    X=[1.255]",
      "  /i      - comparison immediately",
      "  /c      - recording check files",
      "  /a      - auto-exit when coincidence",
      "  /g      - without scrolling the diagrams",
      "",
      "Default options are:  /sL  /v22  /o22  /t32  /p1,2,3,4,5,6,7,8,9,10,11,12",
  };
  EXPECT_EQ(std::vector<std::string_view>(kUsageLines.begin(), kUsageLines.end()), expected);
}

TEST(EarlyExit, RemovesTheMouseHandlerEmptiesTheKeyboardAndEndsWithZero) {
  for (const bool mouse : {false, true}) {
    SCOPED_TRACE(mouse ? "mouse" : "no mouse");
    test_support::ScriptedPc pc;
    Program program(pc);
    program.hardware.mouse_present = mouse ? 0xFF : 0;
    pc.ram[platform::kBiosKeyboardHead] = 0x2A;  // two keys waiting
    pc.ram[platform::kBiosKeyboardTail] = 0x2E;
    EXPECT_THROW(EarlyExit(program), platform::ProgramTermination);
    EXPECT_EQ(pc.ram[platform::kBiosKeyboardTail], 0x2A);
    EXPECT_EQ(pc.ram[platform::kBiosKeyboardTail + 1], 0x00);
    if (mouse) {
      ASSERT_EQ(pc.mouse_handler_calls.size(), 1u);
      EXPECT_EQ(pc.mouse_handler_calls[0].event_mask, 0);
    } else {
      EXPECT_TRUE(pc.mouse_handler_calls.empty());
    }
    EXPECT_EQ(pc.trace.back(), "terminate 0");
  }
}

}  // namespace
}  // namespace sonotrace

namespace sonotrace {
namespace {

// The tail as the virtual PC's DOS leaves it in the program segment prefix.
TEST(ParseCommandLine, ReadsTheTailDosGaveTheProgram) {
  platform::MachineConfig config = test_support::TestMachineConfig();
  config.command_tail = " /sC /t40 /p9,4 /g";
  test_support::TestMachine tm(config);
  Program program(tm.machine());
  ParseCommandLine(program);
  EXPECT_EQ(program.settings.source, kSourceCd);
  EXPECT_EQ(program.settings.threshold, 40);
  EXPECT_EQ(program.settings.scrolling, 0);
  EXPECT_EQ(Numbers(program.settings), (std::vector<uint8_t>{9, 4}));
}

}  // namespace
}  // namespace sonotrace
