/*
 * Draws two full-screen text pages on the graphics screen and keeps each one up until the user
 * dismisses it. Both use the same frame: StartPage hides the pointer, wipes the video memory and
 * writes the title, the page's own body follows, and EndPage prompts and waits. The body texts are
 * single constants cut at their line feeds by PageLine and placed by fixed rows and columns, so
 * the number and order of the lines in a text must agree with those positions. The performance
 * page also runs the benchmark and fills its last column from program.timing.performance.
 */
#include "screens/help_screens.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/benchmark.h"
#include "program/cp866_text.h"
#include "screens/comparison_screen.h"
#include "ui/keyboard.h"
#include "ui/mouse.h"
#include "ui/performance_text.h"
#include "ui/text.h"

namespace sonotrace {
namespace {

// Rows 6.. from column 2.
constexpr Cp866Text kEnglishHelp(
    "It is possible to create up to 255 sound patterns (PCM,6144 Hz, 3 sec, MONO\n"
    "each one).  And up to 12 patterns can simultaneously be compared to signal\n"
    "from a Microphone, CD or Linear input of a sound card.  During the signal\n"
    "is comparing, the screen show correlation between the input signal and\n"
    "appropriate pattern.  After exceeding a preset threshold, the coincidence\n"
    "is recorded - time, date and remark of the concurrent pattern are written\n"
    "to the listing.lst log file.\n"
    "Also, it is possible to add a recording check.  Any matched pattern will be\n"
    "saved in the CheckXXX subdirectory, for later review.  When a pattern is\n"
    "deleted or replaced, the corresponding subdirectory is deleted. In Auto-Exit\n"
    "mode, the program will finish with return code (ERRORLEVEL) set to the\n"
    "pattern number which was matched, (1..255). Exit from the program by the\n"
    "user (e.g. by pressing Esc) always has return code 0 (ERRORLEVEL=0).\n"
    "By analysing this return code it is possible to take a decision about\n"
    "starting other programs, see readme.txt for more.     The reliability of\n"
    "comparison in many respects depends on character of the pattern. Therefore\n"
    "read carefully the recommendations regarding the choice of the patterns in\n"
    "readme.txt file.\n");

// Rows 28.. from column 2.
constexpr Cp866Text kRussianHelp(
    "  Возможно создание до 255 звуковых эталонов (PCM,6144 Гц,3 сек,МОНО каждый).\n"
    "До 12-ти из которых одновременно могут сравниваться с входным сигналом от\n"
    "микрофона, CD, или линейного входа звуковой карты. При сравнении сигналов на\n"
    "экран выводятся графики корреляции (степени \"похожести\") входного сигнала и\n"
    "соответствующего эталона. При превышении заданного порога (Threshold) фикси-\n"
    "руется совпадение.  Время, дата и ремарка совпавшего эталона записываются в\n"
    "файл listing.lst.  При необходимости можно включить также и запись провероч-\n"
    "ных-check файлов (для каждого сравниваемого эталона создается своя CheckXXX\n"
    "директория). При удалении или перезаписи эталона эта директория уничтожается.\n"
    "  В режиме Авто-Выхода программа завершается с кодом возврата (ERRORLEVEL),\n"
    "равным номеру совпавшего эталона [1..255].  При выходе по инициативе пользо-\n"
    "вателя ERRORLEVEL=0. Анализируя этот код возврата можно принимать решения о\n"
    "запуске различных программ (см. readme файл).\n"
    "  Достоверность сравнения во многом зависит от характера эталона. Поэтому\n"
    "внимательно ознакомьтесь с рекомендациями по выбору эталона в readme файле.\n");

// Rows 6..12, then every second row to 26, and 27; the rule of row 9 between.
constexpr Cp866Text kPerformanceTable(
    "┌───────────────────┬───────┬───────────┬──────────┬───────────┐\n"
    "│     Comparison    │Pentium│Pentium MMX│ AMD K6-2 │   This    │\n"
    "│         of        │133 Mhz│  166 Mhz  │ 333 Mhz  │ Computer  │\n"
    "├───────────────────┼───────┼───────────┼──────────┼───────────┤\n"
    "│        One pattern│ 111 % │           │          │           │\n"
    "├───────────────────┼───────┤           │          │           │\n"
    "│up to Five patterns│ ----- │   144 %   │   283 %  │           │\n"
    "│       Six patterns│ ----- │   121 %   │   235 %  │           │\n"
    "│     Seven patterns│ ----- │    87 %   │   200 %  │           │\n"
    "│     Eight patterns│ ----- │    68 %   │   176 %  │           │\n"
    "│      Nine patterns│ ----- │    60 %   │   157 %  │           │\n"
    "│       Ten patterns│ ----- │    54 %   │   142 %  │           │\n"
    "│    Eleven patterns│ ----- │    49 %   │   128 %  │           │\n"
    "│    Twelve patterns│ ----- │    44 %   │   118 %  │           │\n"
    "└───────────────────┴───────┴───────────┴──────────┴───────────┘\n");

// Rows 30..36 and 38..43, each from its column.
constexpr Cp866Text kPerformanceExplanation(
    "The test shows the real computers performance in % of needed.\n"
    "The lowest acceptable performance is considered as 100%. WHEN THE\n"
    "PERFORMANCE VALUE IS < 100 % COMPARISON RESULT WILL BE UNRELIABLE.\n"
    "The performance of the comparison calculations can be reduced\n"
    "considerably by any active application, therefore it is very\n"
    "important to close all applications and disable screen savers\n"
    "before the comparison start.\n"
    "Тест показывает производительность компьютера в % от необходимой\n"
    "для разного числа сравниваемых эталонов. Она должна быть более 100%.\n"
    "ЕСЛИ ПРОИЗВОДИТЕЛЬНОСТЬ МЕНЕЕ 100% - РЕЗУЛЬТАТЫ СРАВНЕНИЯ БУДУТ НЕ\n"
    "ВЕРНЫ. Производительность могут значительно уменьшить параллельно\n"
    "работающие приложения. Поэтому важно закрыть их, а также отключить\n"
    "screen saver, до начала сравнения.\n");

// One entry per line of kPerformanceExplanation: seven English lines, then six Russian ones, with
// row 37 left blank between them. The same index picks the row, the column and the text line, so a
// line added to the text needs an entry in both arrays.
constexpr std::array<uint8_t, 13> kExplanationRows = {30, 31, 32, 33, 34, 35, 36,
                                                      38, 39, 40, 41, 42, 43};
constexpr std::array<uint8_t, 13> kExplanationColumns = {9, 7, 7, 9, 7, 7, 7, 9, 7, 7, 7, 7, 7};

constexpr uint8_t kTextColumn = 2;
constexpr uint8_t kEnglishFirstRow = 6;
// Eighteen English lines from row 6 end at row 23, and fifteen Russian ones from here end at row
// 42. That keeps both clear of the dividing line at 25 and of the prompt at 45.
constexpr uint8_t kRussianFirstRow = 28;
constexpr uint8_t kTableColumn = 8;
constexpr uint8_t kTableRuleRow = 9;
constexpr uint8_t kOnePatternRow = 10;
constexpr uint8_t kFivePatternsRow = 12;
// A value fills the four columns 62..65, and the percent sign follows after one blank.
constexpr uint8_t kValueColumn = 62;
constexpr uint8_t kPercentColumn = 67;
// The left border stands in column 8 and the last table column begins 52 characters further on, at
// 60. It is 11 characters wide, so text written here must not exceed that or it overwrites the
// border at 71.
constexpr uint8_t kOwnColumn = 60;

// The line of `page` at `index` (lines end with a line feed).
std::string_view PageLine(std::string_view page, std::size_t index) {
  // Each pass cuts off one line with its line feed. Once the page is used up, find gives npos and
  // npos + 1 wraps to 0, so nothing more is removed and an index past the end yields an empty
  // line.
  for (; index > 0; --index) page.remove_prefix(page.find('\n') + 1);
  return page.substr(0, page.find('\n'));
}
// Counts line feeds, so the last line of a page must end with one too, or the loops over the page
// would leave it out.
std::size_t PageLines(std::string_view page) {
  std::size_t lines = 0;
  for (const char c : page) lines += c == '\n' ? 1 : 0;
  return lines;
}

// The title of the main screen, which both pages keep.
void DrawTitle(Program& program) {
  constexpr std::string_view kTitle = "*** SONOTRACE ***";
  // 17 characters in 80 columns start at (80 - 17) / 2 = 31, rounded down.
  WriteText(program, 0, (80 - kTitle.size()) / 2, kColourLightBlue, kTitle);
  WriteText(program, 0, 76, kColourLightBlue, "v5.5");
}

// The pointer stays hidden when the page ends; with a mouse present, BuildMainScreen shows it
// again once the main screen is redrawn.
void StartPage(Program& program) {
  HidePointer(program);
  ClearVideoMemory(program);
  DrawTitle(program);
}

// Blocks until the user reacts, so everything the page shows has to be drawn before this call.
void EndPage(Program& program) {
  WriteText(program, 45, 33, kColourWhite, kPressAnyKeyText);
  WaitForKey(program);
}

// The table's row of the line at `index`: rows 6..12, then every second row up to 26, then 27.
uint8_t TableRow(std::size_t index) {
  // Index 6, up to five patterns, is the last of the closely set rows. Index 7 goes to 12 + 2 * 1
  // = 14 and index 13 to 26, which leaves the odd rows 13..25 free for rules. The bottom border,
  // index 14, would land on 28 by that formula and is set to 27 to close the box.
  if (index <= 6) return static_cast<uint8_t>(6 + index);
  if (index == 14) return 27;
  return static_cast<uint8_t>(kFivePatternsRow + 2 * (index - 6));
}

void ShowPercentage(Program& program, uint8_t row, uint16_t percent) {
  const std::array<char, 4> field = FormatPerformance(percent);
  // The array is passed with its size, so the text needs no terminating null.
  WriteText(program, row, kValueColumn, kColourWhite, std::string_view(field.data(), field.size()));
  WriteText(program, row, kPercentColumn, kColourWhite, "%");
}

}  // namespace

void ShowHelpScreen(Program& program) {
  StartPage(program);
  WriteText(program, 2, 38, kColourWhite, "HELP");
  // The index is both the line of the text and the offset from its first row.
  for (std::size_t i = 0; i < PageLines(kEnglishHelp); ++i) {
    WriteText(program, static_cast<uint8_t>(kEnglishFirstRow + i), kTextColumn, kColourLightBlue,
              PageLine(kEnglishHelp, i));
  }
  WriteText(program, 25, 15, kColourGrey, std::string(50, '_'));
  for (std::size_t i = 0; i < PageLines(kRussianHelp); ++i) {
    WriteText(program, static_cast<uint8_t>(kRussianFirstRow + i), kTextColumn, kColourLightBlue,
              PageLine(kRussianHelp, i));
  }
  EndPage(program);
}

void ShowPerformanceScreen(Program& program) {
  StartPage(program);
  // Runs while the page shows only its title, and has to come before the percentages are read from
  // program.timing below.
  RunBenchmark(program);
  WriteText(program, 3, 34, kColourWhite, "PERFORMANCE");
  WriteText(program, 4, 19, kColourGrey, "(average, without scrolling the diagrams)");
  for (std::size_t i = 0; i < PageLines(kPerformanceTable); ++i) {
    WriteText(program, TableRow(i), kTableColumn, kColourGrey, PageLine(kPerformanceTable, i));
  }
  // Fills the odd rows 13..25, which TableRow skips, with copies of the rule under the headings.
  // Row 27 is excluded because the bottom border is already there.
  for (uint8_t row = kFivePatternsRow + 1; row < 27; row += 2) {
    WriteText(program, row, kTableColumn, kColourGrey,
              PageLine(kPerformanceTable, kTableRuleRow - 6));
  }
  // Writes the heading of the last column again, now in white. Both strings are exactly 11
  // characters, so the borders on either side survive.
  WriteText(program, 7, kOwnColumn, kColourWhite, "   This    ");
  WriteText(program, 8, kOwnColumn, kColourWhite, " Computer  ");
  const std::array<uint16_t, 12>& performance = program.timing.performance;
  // Without MMX only the one-pattern row gets a figure, and the eight rows 12, 14 .. 26 carry the
  // notice instead. With MMX the one-pattern row stays empty and those eight rows get the figures.
  if (program.hardware.mmx_present == 0) {
    ShowPercentage(program, kOnePatternRow, performance[0]);
    for (uint8_t row = kFivePatternsRow; row <= 26; row += 2) {
      WriteText(program, row, kOwnColumn, kColourWhite, "MMX request");
    }
  } else {
    // performance[k - 1] belongs to k patterns: 12 patterns go to row 12 + 2 * 7 = 26 and 5 to row
    // 12. The values for two to four patterns are not shown, since the table has one row for up to
    // five.
    for (int k = 12; k >= 5; --k) {
      ShowPercentage(program, static_cast<uint8_t>(kFivePatternsRow + 2 * (k - 5)),
                     performance[static_cast<std::size_t>(k - 1)]);
    }
  }
  for (std::size_t i = 0; i < kExplanationRows.size(); ++i) {
    WriteText(program, kExplanationRows[i], kExplanationColumns[i], kColourLightBlue,
              PageLine(kPerformanceExplanation, i));
  }
  EndPage(program);
}

}  // namespace sonotrace
