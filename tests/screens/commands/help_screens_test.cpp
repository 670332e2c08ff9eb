// The help and performance screens on the assembled PC, read back from video memory cell by
// cell against the pages as the user should see them, with this computer's measured
// percentages; a PNG of each is written for review when SONOTRACE_PAGE_PNG_DIR is set.
#include "screens/help_screens.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "screens/commands/command_machine.h"
#include "host/cli/cp866.h"
#include "support/program_run.h"
#include "ui/performance_text.h"

namespace sonotrace {
namespace {

using test_support::CommandMachine;

// A run of text in one colour, starting at a cell. Entries are applied in list order and a later
// one overwrites an earlier one; the performance page relies on this to put the white "This
// Computer" heading over the grey table row.
struct Placed {
  int row;
  int column;
  uint8_t colour;
  // A Cyrillic letter takes two bytes here but one cell on the screen, so widths can be counted
  // only after the conversion in Put.
  std::string text;  // UTF-8
};

// The help screen as the user should see it: row, column, colour and text (UTF-8).
const std::vector<Placed> kHelpPage = {
    {0, 31, 9, "*** SONOTRACE ***"},
    {0, 76, 9, "v5.5"},
    {2, 38, 15, "HELP"},
    {6, 2, 9, "It is possible to create up to 255 sound patterns (PCM,6144 Hz, 3 sec, MONO"},
    {7, 2, 9, "each one).  And up to 12 patterns can simultaneously be compared to signal"},
    {8, 2, 9, "from a Microphone, CD or Linear input of a sound card.  During the signal"},
    {9, 2, 9, "is comparing, the screen show correlation between the input signal and"},
    {10, 2, 9, "appropriate pattern.  After exceeding a preset threshold, the coincidence"},
    {11, 2, 9, "is recorded - time, date and remark of the concurrent pattern are written"},
    {12, 2, 9, "to the listing.lst log file."},
    {13, 2, 9, "Also, it is possible to add a recording check.  Any matched pattern will be"},
    {14, 2, 9, "saved in the CheckXXX subdirectory, for later review.  When a pattern is"},
    {15, 2, 9, "deleted or replaced, the corresponding subdirectory is deleted. In Auto-Exit"},
    {16, 2, 9, "mode, the program will finish with return code (ERRORLEVEL) set to the"},
    {17, 2, 9, "pattern number which was matched, (1..255). Exit from the program by the"},
    {18, 2, 9, "user (e.g. by pressing Esc) always has return code 0 (ERRORLEVEL=0)."},
    {19, 2, 9, "By analysing this return code it is possible to take a decision about"},
    {20, 2, 9, "starting other programs, see readme.txt for more.     The reliability of"},
    {21, 2, 9, "comparison in many respects depends on character of the pattern. Therefore"},
    {22, 2, 9, "read carefully the recommendations regarding the choice of the patterns in"},
    {23, 2, 9, "readme.txt file."},
    {25, 15, 7, std::string(50, '_')},
    {28, 2, 9, "  Возможно создание до 255 звуковых эталонов (PCM,6144 Гц,3 сек,МОНО каждый)."},
    {29, 2, 9, "До 12-ти из которых одновременно могут сравниваться с входным сигналом от"},
    {30, 2, 9, "микрофона, CD, или линейного входа звуковой карты. При сравнении сигналов на"},
    {31, 2, 9, "экран выводятся графики корреляции (степени \"похожести\") входного сигнала и"},
    {32, 2, 9, "соответствующего эталона. При превышении заданного порога (Threshold) фикси-"},
    {33, 2, 9, "руется совпадение.  Время, дата и ремарка совпавшего эталона записываются в"},
    {34, 2, 9, "файл listing.lst.  При необходимости можно включить также и запись провероч-"},
    {35, 2, 9, "ных-check файлов (для каждого сравниваемого эталона создается своя CheckXXX"},
    {36, 2, 9, "директория). При удалении или перезаписи эталона эта директория уничтожается."},
    {37, 2, 9, "  В режиме Авто-Выхода программа завершается с кодом возврата (ERRORLEVEL),"},
    {38, 2, 9, "равным номеру совпавшего эталона [1..255].  При выходе по инициативе пользо-"},
    {39, 2, 9, "вателя ERRORLEVEL=0. Анализируя этот код возврата можно принимать решения о"},
    {40, 2, 9, "запуске различных программ (см. readme файл)."},
    {41, 2, 9, "  Достоверность сравнения во многом зависит от характера эталона. Поэтому"},
    {42, 2, 9, "внимательно ознакомьтесь с рекомендациями по выбору эталона в readme файле."},
    {45, 33, 15, "Press any key"},
};

// The performance screen without this computer's column.
const std::vector<Placed> kPerformancePage = {
    {0, 31, 9, "*** SONOTRACE ***"},
    {0, 76, 9, "v5.5"},
    {3, 34, 15, "PERFORMANCE"},
    {4, 19, 7, "(average, without scrolling the diagrams)"},
    {6, 8, 7, "┌───────────────────┬───────┬───────────┬──────────┬───────────┐"},
    {7, 8, 7, "│     Comparison    │Pentium│Pentium MMX│ AMD K6-2 │   This    │"},
    {8, 8, 7, "│         of        │133 Mhz│  166 Mhz  │ 333 Mhz  │ Computer  │"},
    {9, 8, 7, "├───────────────────┼───────┼───────────┼──────────┼───────────┤"},
    {10, 8, 7, "│        One pattern│ 111 % │           │          │           │"},
    {11, 8, 7, "├───────────────────┼───────┤           │          │           │"},
    {12, 8, 7, "│up to Five patterns│ ----- │   144 %   │   283 %  │           │"},
    {14, 8, 7, "│       Six patterns│ ----- │   121 %   │   235 %  │           │"},
    {16, 8, 7, "│     Seven patterns│ ----- │    87 %   │   200 %  │           │"},
    {18, 8, 7, "│     Eight patterns│ ----- │    68 %   │   176 %  │           │"},
    {20, 8, 7, "│      Nine patterns│ ----- │    60 %   │   157 %  │           │"},
    {22, 8, 7, "│       Ten patterns│ ----- │    54 %   │   142 %  │           │"},
    {24, 8, 7, "│    Eleven patterns│ ----- │    49 %   │   128 %  │           │"},
    {26, 8, 7, "│    Twelve patterns│ ----- │    44 %   │   118 %  │           │"},
    {27, 8, 7, "└───────────────────┴───────┴───────────┴──────────┴───────────┘"},
    {13, 8, 7, "├───────────────────┼───────┼───────────┼──────────┼───────────┤"},
    {15, 8, 7, "├───────────────────┼───────┼───────────┼──────────┼───────────┤"},
    {17, 8, 7, "├───────────────────┼───────┼───────────┼──────────┼───────────┤"},
    {19, 8, 7, "├───────────────────┼───────┼───────────┼──────────┼───────────┤"},
    {21, 8, 7, "├───────────────────┼───────┼───────────┼──────────┼───────────┤"},
    {23, 8, 7, "├───────────────────┼───────┼───────────┼──────────┼───────────┤"},
    {25, 8, 7, "├───────────────────┼───────┼───────────┼──────────┼───────────┤"},
    {7, 60, 15, "   This    "},
    {8, 60, 15, " Computer  "},
    {30, 9, 9, "The test shows the real computers performance in % of needed."},
    {31, 7, 9, "The lowest acceptable performance is considered as 100%. WHEN THE"},
    {32, 7, 9, "PERFORMANCE VALUE IS < 100 % COMPARISON RESULT WILL BE UNRELIABLE."},
    {33, 9, 9, "The performance of the comparison calculations can be reduced"},
    {34, 7, 9, "considerably by any active application, therefore it is very"},
    {35, 7, 9, "important to close all applications and disable screen savers"},
    {36, 7, 9, "before the comparison start."},
    {38, 9, 9, "Тест показывает производительность компьютера в % от необходимой"},
    {39, 7, 9, "для разного числа сравниваемых эталонов. Она должна быть более 100%."},
    {40, 7, 9, "ЕСЛИ ПРОИЗВОДИТЕЛЬНОСТЬ МЕНЕЕ 100% - РЕЗУЛЬТАТЫ СРАВНЕНИЯ БУДУТ НЕ"},
    {41, 7, 9, "ВЕРНЫ. Производительность могут значительно уменьшить параллельно"},
    {42, 7, 9, "работающие приложения. Поэтому важно закрыть их, а также отключить"},
    {43, 7, 9, "screen saver, до начала сравнения."},
    {45, 33, 15, "Press any key"},
};

// Both pages end at row 45. Rows 46 and 47 are compared too and must be blank.
constexpr int kRows = 48;
constexpr int kColumns = 80;

// The screen the pages describe: per row, the characters as TextAt reads them and the
// colour of each cell (0 for a blank).
struct Screen {
  std::array<std::string, kRows> text;
  std::array<std::vector<uint8_t>, kRows> colours;
  // Starts as a wholly blank page, so any cell that no entry covers is expected to be empty, and
  // stray output anywhere on the screen fails the comparison.
  Screen() {
    for (int r = 0; r < kRows; ++r) {
      text[r] = std::string(kColumns, ' ');
      colours[r] = std::vector<uint8_t>(kColumns, 0);
    }
  }
  // Must return void, because the ASSERT macros leave by a plain return. A failed one ends only
  // this call: the test goes on with the entry missing or cut short. The row is not checked, so an
  // entry must keep it within 0..47.
  void Put(const Placed& placed) {
    // CP866 has one byte per character, which makes the index in the loop below a count of cells.
    const std::optional<std::string> bytes = host::Utf8ToCp866(placed.text);
    ASSERT_TRUE(bytes.has_value()) << placed.text;
    // Expected text passes through the same first-matching-glyph rule as the screen, otherwise a
    // Cyrillic letter would differ from the Latin one it shares a glyph with.
    const std::string read = CommandMachine::AsRead(*bytes);
    for (std::size_t i = 0; i < read.size(); ++i) {
      const std::size_t column = static_cast<std::size_t>(placed.column) + i;
      ASSERT_LT(column, static_cast<std::size_t>(kColumns)) << placed.text;
      text[placed.row][column] = read[i];
      // A space gets colour 0 whatever the entry's colour is, since TextAt reports a blank cell
      // that way. It also blanks a cell that an earlier entry had filled.
      colours[placed.row][column] = read[i] == ' ' ? 0 : placed.colour;
    }
  }
};

// Compares all rows with non-fatal checks, so one run reports every row that differs, in text and
// in colour separately.
void ExpectScreen(CommandMachine& m, const Screen& expected) {
  for (int r = 0; r < kRows; ++r) {
    // Declared inside the loop because TextAt appends: a vector kept across rows would hold 160
    // colours at the second row and never match.
    std::vector<uint8_t> colours;
    const std::string text = m.TextAt(r, 0, kColumns, &colours);
    // The comparison is made on CP866 bytes; the conversion back to UTF-8 only makes the failure
    // message readable.
    EXPECT_EQ(expected.text[r], text) << "row " << r << ": " << host::Cp866ToUtf8(text);
    EXPECT_EQ(expected.colours[r], colours) << "row " << r;
  }
}

void SavePng(CommandMachine& m, const std::string& name) {
  const char* directory = std::getenv("SONOTRACE_PAGE_PNG_DIR");
  // Has to come before the path is built, as a path cannot be made from a null pointer. Without
  // the variable no frame is rendered at all.
  if (directory == nullptr) return;
  EXPECT_TRUE(
      test_support::WriteIndexedPng(std::filesystem::path(directory) / name, m.RenderIndexes()));
}

TEST(ShowHelpScreen, ShowsBothTextsAndEndsOnAKey) {
  CommandMachine m;
  // The key must be scheduled before the call below, which returns only once the page is ended.
  // Script times count from the moment of this call, so the key arrives half a second later.
  m.Script("0.5 key x\n");
  ShowHelpScreen(m.program());
  Screen expected;
  for (const Placed& placed : kHelpPage) expected.Put(placed);
  // Reads video memory after the screen function has returned, so the page must still be there
  // when it ends.
  ExpectScreen(m, expected);
  SavePng(m, "help.png");
  EXPECT_FALSE(m.program().pc.PeekKey().has_value());  // the key is consumed
}

TEST(ShowPerformanceScreen, ShowsThisComputersPercentagesBesideTheReferenceOnes) {
  // Each pass builds a new machine, so no measurement or screen content carries over from the MMX
  // run to the other.
  for (const bool mmx : {true, false}) {
    SCOPED_TRACE(mmx ? "MMX" : "no MMX");
    // With kFile computing takes host time, so the percentages are real measurements that differ
    // between runs. They cannot be written into the expected page and are taken from the program
    // afterwards.
    CommandMachine m({.has_mmx = mmx, .time_mode = platform::TimeMode::kFile});
    m.Script("0.5 click 320 200\n");  // a left click ends the page like a key
    ShowPerformanceScreen(m.program());
    // Entry k - 1 belongs to k patterns. The first must be measured in both passes, although the
    // page shows it only without MMX.
    const std::array<uint16_t, 12>& measured = m.program().timing.performance;
    // Measured on this computer, whose figures of several thousand per cent show in
    // thousands ("33k").
    EXPECT_GT(measured[0], 0);
    Screen expected;
    for (const Placed& placed : kPerformancePage) expected.Put(placed);
    // Uses the program's own formatter, so this test checks where and in which colour a figure
    // stands, not how it is formatted. The string is built with an explicit size because the array
    // need not end in a null character.
    const auto field = [&](int k) {
      const std::array<char, 4> text = FormatPerformance(measured[static_cast<std::size_t>(k - 1)]);
      return std::string(text.data(), text.size());
    };
    if (mmx) {
      // Figures stand on every second row, with table rules between them: k = 5 goes to row 12 and
      // k = 12 to row 26. The four characters fill columns 62 to 65, and the percent sign follows
      // at 67. The one-pattern row keeps its empty cell in this pass.
      for (int k = 5; k <= 12; ++k) {
        EXPECT_GT(measured[static_cast<std::size_t>(k - 1)], 0);
        expected.Put({12 + 2 * (k - 5), 62, 15, field(k)});
        expected.Put({12 + 2 * (k - 5), 67, 15, "%"});
      }
    } else {
      expected.Put({10, 62, 15, field(1)});
      expected.Put({10, 67, 15, "%"});
      // Without MMX only the one-pattern figure is shown. The eight rows for five to twelve
      // patterns carry this text instead, whose 11 characters exactly fill the cell from column 60
      // to 70, up to the border at 71.
      for (int row = 12; row <= 26; row += 2) expected.Put({row, 60, 15, "MMX request"});
    }
    ExpectScreen(m, expected);
    SavePng(m, mmx ? "performance.png" : "performance_no_mmx.png");
    EXPECT_EQ(0, m.program().capture.pending_key);  // the click did nothing else
  }
}

}  // namespace
}  // namespace sonotrace
