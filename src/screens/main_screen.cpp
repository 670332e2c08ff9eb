/*
 * Draws the main screen in layers: grey frame strings first, then the changing values written over
 * fixed cells inside them, so the column numbers in the drawing functions have to match the frame
 * strings. DrawMainScreen runs these layers in order and finishes with the focus highlight; the
 * table, volume and source functions can also be called alone to refresh their part. The input
 * monitor is separate: DrawMonitorFrame draws its grid, and ResetInputMonitor and
 * UpdateInputMonitor share the remembered point rows and the drawn flag in program.screen.
 */
#include "screens/main_screen.h"

#include <array>
#include <string>
#include <string_view>

#include "audio/mixer.h"
#include "library/pattern_library.h"
#include "library/pattern_sets.h"
#include "program/cp866_text.h"
#include "program/number_text.h"
#include "ui/highlight.h"
#include "ui/mouse.h"
#include "ui/performance_text.h"
#include "ui/pixels.h"
#include "ui/text.h"

namespace sonotrace {
namespace {

// Rows 31..42 hold patterns. The rule and upper arrow in row 30 and the bottom line and lower
// arrow in row 43 enclose them, so moving the table means moving those too.
constexpr uint8_t kTableFirstRow = 31;
constexpr uint8_t kTableRows = 12;

// The frames, compiled into code page 866.
constexpr Cp866Text kTableTop(
    "┌──────┬─────┬────┬───────┬────────────────────────────────┬──────────────────┐");
// Written from column 1, which puts COMPARE at columns 20..26, where DrawPatternTable rewrites the
// word in white or grey.
constexpr Cp866Text kTableHeading(
    "│RECORD│ERASE│PLAY│COMPARE│             REMARK             │     CREATED      │");
constexpr Cp866Text kTableRule(
    "├──────┼─────┼────┼───────┼────────────────────────────────┼──────────────────┤");
// Column 0 is the scroll bar's track.
constexpr Cp866Text kTableRow(
    "▒│      │     │    │       │                                │                  │");
// Doubles as the top edge of the counter box that starts in the next row.
constexpr Cp866Text kTableBottom(
    "├──────┴─────┴────┴───────┴────────────┬───────────────────┴──────────────────┘");
// The counter rows are written from column 0, so the right border falls on column 40 and the
// values at columns 35..38 stay inside it.
constexpr Cp866Text kCounterExisting(" │ Number of all existing patterns:     │");
constexpr Cp866Text kCounterSelected(" │ Number of the selected patterns:     │");
constexpr Cp866Text kCounterPerformance(" │ Computer's performance: (%)          │");
constexpr Cp866Text kCounterBottom(" └──────────────────────────────────────┘");

constexpr Cp866Text kBoxTop("┌──────┐");
constexpr Cp866Text kBoxRule("├──────┤");
constexpr Cp866Text kBoxBottom("└──────┘");
constexpr Cp866Text kExitLine("│ EXIT │");
constexpr Cp866Text kHelpLine("│ HELP │");
constexpr Cp866Text kSignalLine("│SIGNAL│");
constexpr Cp866Text kSourceLine("│SOURCE│");
constexpr Cp866Text kLineInLine("│LineIn│");
constexpr Cp866Text kCdLine("│  CD  │");
constexpr Cp866Text kMicLine("│ Mic. │");
constexpr Cp866Text kInputLine("│INPUT │");
constexpr Cp866Text kOutputLine("│OUTPUT│");
constexpr Cp866Text kVolumeLine("│VOLUME│");
// The 22 is overwritten by ShowVolumes, which writes two digits at this spot; only the /31 remains
// from the frame.
constexpr Cp866Text kVolumeValueLine("│ 22/31│");
constexpr Cp866Text kInputUpLine("│ ▲ {>}│");
constexpr Cp866Text kInputDownLine("│ ▼ {<}│");
constexpr Cp866Text kOutputUpLine("│ ▲ {]}│");
constexpr Cp866Text kOutputDownLine("│ ▼ {[}│");

// The scroll arrows, the track and the thumb of the table's scroll bar.
constexpr Cp866Text kScrollUp("▲");
constexpr Cp866Text kScrollDown("▼");
constexpr Cp866Text kTrack("▒");
constexpr Cp866Text kThumb("█");

void Write(Program& program, uint8_t row, uint8_t column, uint8_t colour, std::string_view text) {
  WriteText(program, row, column, colour, text);
}

void WriteFrame(Program& program, uint8_t row, uint8_t column, std::string_view text) {
  WriteText(program, row, column, kColourGrey, text);
}

// The view points at the parameter c, so it is valid only until this function returns.
void WriteChar(Program& program, uint8_t row, uint8_t column, uint8_t colour, char c) {
  WriteText(program, row, column, colour, std::string_view(&c, 1));
}

// The lines of a box, one row each from `top` down.
void DrawBox(Program& program, uint8_t top, uint8_t column,
             std::initializer_list<std::string_view> lines) {
  uint8_t row = top;
  // No clipping happens here: the caller picks `top` so that all lines fit on the screen.
  for (std::string_view line : lines) WriteFrame(program, row++, column, line);
}

// The boxes cover rows 3..5, 7..9, 11..18 and 20..27. ShowSelectedSource and ShowVolumes rely on
// this: the source names fall on rows 15..17 and the volume values on row 25.
void DrawControlPanel(Program& program) {
  constexpr uint8_t kPanelColumn = 71;
  constexpr uint8_t kOutputColumn = 61;
  DrawBox(program, 3, kPanelColumn, {kBoxTop, kExitLine, kBoxBottom});
  DrawBox(program, 7, kPanelColumn, {kBoxTop, kHelpLine, kBoxBottom});
  DrawBox(
      program, 11, kPanelColumn,
      {kBoxTop, kSignalLine, kSourceLine, kBoxRule, kLineInLine, kCdLine, kMicLine, kBoxBottom});
  DrawBox(program, 20, kPanelColumn,
          {kBoxTop, kInputLine, kVolumeLine, kBoxRule, kInputUpLine, kVolumeValueLine,
           kInputDownLine, kBoxBottom});
  DrawBox(program, 20, kOutputColumn,
          {kBoxTop, kOutputLine, kVolumeLine, kBoxRule, kOutputUpLine, kVolumeValueLine,
           kOutputDownLine, kBoxBottom});
}

// Recolours single characters the frames already contain, so it has to run after them. For
// example, the input box starts at column 71 and its '>' is the sixth character, hence column 76;
// the 'p' at row 46 is the first letter of "performance".
void DrawKeyLetters(Program& program) {
  struct KeyLetter {
    uint8_t row;
    uint8_t column;
    char letter;
  };
  constexpr KeyLetter kLetters[] = {{13, 72, 'S'}, {24, 76, '>'}, {26, 76, '<'},
                                    {24, 66, ']'}, {26, 66, '['}, {46, 14, 'p'}};
  for (const KeyLetter& key : kLetters) {
    WriteChar(program, key.row, key.column, kColourYellow, key.letter);
  }
}

// A dotted line: the first pixel light blue, then black and light blue in turn.
void DottedLine(Program& program, uint16_t x, uint16_t y, int dx, int dy, int pixels) {
  for (int i = 0; i < pixels; ++i) {
    PutPixel(program, static_cast<uint16_t>(x + i * dx), static_cast<uint16_t>(y + i * dy),
             i % 2 == 0 ? kColourLightBlue : 0);
  }
}

// The two colours of a trace point; UpdateInputMonitor picks one by what TestPixel reports for the
// pixel.
constexpr uint8_t kColourLightGreen = 10;
constexpr uint8_t kColourLightCyan = 11;

}  // namespace

// The unsigned addition wraps modulo 65536 and the division leaves 0..255, so the row stays within
// 19..274. Sample -32767 gives 0 and row 19; 0 gives 32767 / 256 = 127 and row 146; 1 gives row
// 147; 32767 gives 65534 and row 274. Sample -32768 gives 65535 and row 274 as well.
uint16_t MonitorRow(int16_t sample) {
  const uint16_t shifted = static_cast<uint16_t>(static_cast<uint16_t>(sample) + 32767u);
  return static_cast<uint16_t>(19 + shifted / 256);
}

void DrawMainScreen(Program& program) {
  constexpr std::string_view kTitle = "*** SONOTRACE ***";
  // Centred on 80 columns: the title has 17 characters, so it starts at (80 - 17) / 2 = 31.
  Write(program, 0, static_cast<uint8_t>((80 - kTitle.size()) / 2), kColourLightBlue, kTitle);
  Write(program, 0, 76, kColourLightBlue, "v5.5");

  WriteFrame(program, 28, 1, kTableTop);
  WriteFrame(program, 29, 1, kTableHeading);
  WriteFrame(program, 30, 0, kScrollUp);
  WriteFrame(program, 30, 1, kTableRule);
  for (uint8_t r = 0; r < kTableRows; ++r) WriteFrame(program, kTableFirstRow + r, 0, kTableRow);
  WriteFrame(program, 43, 0, kScrollDown);
  WriteFrame(program, 43, 1, kTableBottom);
  DrawBox(program, 44, 0,
          {kCounterExisting, kCounterSelected, kCounterPerformance, kCounterBottom});

  DrawControlPanel(program);
  DrawKeyLetters(program);

  // The values go in only after the frames, which would otherwise blank them. The highlight is
  // toggled last because redrawing the table removes one that stood on a table cell.
  DrawPatternTable(program);
  ShowVolumes(program);
  ShowSelectedSource(program);
  ToggleHighlight(program);
}

void DrawPatternTable(Program& program) {
  const Catalogue& catalogue = program.catalogue;
  // Each field is written at its full width, so a scrolled table needs no clearing first. The same
  // number appears in the RECORD, ERASE and PLAY columns.
  for (uint8_t r = 0; r < kTableRows; ++r) {
    const uint8_t row = kTableFirstRow + r;
    const TableRow entry = PatternAtRow(program, r);
    // Pattern numbers start at 1 while the catalogue arrays start at 0, hence the n - 1 below; a 0
    // here would index outside them.
    const uint8_t n = entry.pattern;
    const uint8_t colour = entry.exists ? kColourWhite : kColourGrey;
    const std::string number = FormatNumberSpacePadded(n, 3);
    Write(program, row, 4, colour, number);
    Write(program, row, 10, colour, number);
    Write(program, row, 15, colour, number);
    if (IsMarked(program, n)) {
      Write(program, row, 22, kColourWhite, "Yes");
    } else {
      // The trailing space erases the last letter of an earlier "Yes".
      Write(program, row, 22, kColourGrey, "No ");
    }
    const Remark& remark = catalogue.remarks[n - 1];
    Write(program, row, 28, colour,
          std::string_view(reinterpret_cast<const char*>(remark.chars.data()), kRemarkChars));
    const DateTimeStamp& date = catalogue.creation_dates[n - 1];
    Write(program, row, 61, kColourGrey, std::string_view(date.data(), date.size()));
  }

  // Restoring the whole track first erases the old thumb, whose position is not remembered.
  for (uint8_t r = 0; r < kTableRows; ++r) WriteFrame(program, kTableFirstRow + r, 0, kTrack);
  // One track row stands for 21 values of list_top: 1 gives row 31, 128 gives 128 / 21 = 6 and row
  // 37, 235 gives row 42. A value of 252 or more would put the thumb on the lower arrow.
  WriteFrame(program, static_cast<uint8_t>(kTableFirstRow + catalogue.list_top / 21), 0, kThumb);

  const int marked = CountMarked(program);
  Write(program, 44, 36, kColourWhite, FormatNumberSpacePadded(CountExisting(program), 3));
  Write(program, 45, 36, kColourWhite, FormatNumberSpacePadded(marked, 3));
  Write(program, 29, 20, marked > 0 ? kColourWhite : kColourGrey, "COMPARE");

  // The performance entry is chosen by how many patterns are marked, so 3 marked read
  // performance[2]; the test for marked > 0 keeps the index from going below zero. Without MMX a
  // figure is shown for a single marked pattern only. The dashes are four characters wide like the
  // figure, so either replaces the other completely.
  if (marked > 0 && (program.hardware.mmx_present || marked == 1)) {
    const std::array<char, 4> text = FormatPerformance(program.timing.performance[marked - 1]);
    Write(program, 46, 35, kColourWhite, std::string_view(text.data(), text.size()));
  } else {
    Write(program, 46, 35, kColourWhite, " ---");
  }
}

void ShowVolumes(Program& program) {
  ApplyMixerSettings(program);
  Write(program, 25, 73, kColourWhite, FormatNumberSpacePadded(program.settings.input_volume, 2));
  Write(program, 25, 63, kColourWhite, FormatNumberSpacePadded(program.settings.output_volume, 2));
}

void ShowSelectedSource(Program& program) {
  ApplyMixerSettings(program);
  constexpr std::string_view kNames[] = {"LineIn", "  CD  ", " Mic. "};
  // The selected name turns white and the other two grey in one pass, so the previous choice needs
  // no separate reset. A source above 2 would leave all three grey.
  for (uint8_t source = 0; source < 3; ++source) {
    Write(program, static_cast<uint8_t>(15 + source), 72,
          source == program.settings.source ? kColourWhite : kColourGrey, kNames[source]);
  }
}

// The lines enclose columns 13..480 and rows 19..274, exactly the area the trace points can reach.
// The third horizontal line, at row 147, crosses the middle and is therefore overdrawn by the
// trace.
void DrawMonitorFrame(Program& program) {
  HidePointer(program);
  DottedLine(program, 12, 18, 1, 0, 469);
  DottedLine(program, 12, 275, 1, 0, 469);
  DottedLine(program, 12, 18, 0, 1, 257);
  DottedLine(program, 481, 18, 0, 1, 257);
  DottedLine(program, 12, 147, 1, 0, 469);
  ShowPointer(program);
  Write(program, 26, 3, kColourBlue, "Input Signal, 6144 hz / 16 bit (high byte)");
}

// Clearing the flag is what forces a full redraw. Without it, a point whose row matches the
// remembered one would be skipped although the new frame no longer shows it.
void ResetInputMonitor(Program& program) {
  program.screen.monitor_rows.fill(kMonitorStartRow);
  program.screen.monitor_points_drawn = 0;
}

void UpdateInputMonitor(Program& program, std::span<const int16_t, kMonitorBlockSamples> block) {
  std::array<uint16_t, kMonitorBlockSamples>& rows = program.screen.monitor_rows;
  // After a reset the remembered rows hold no drawn points yet, so every point is drawn.
  const bool drawn = program.screen.monitor_points_drawn != 0;
  for (int i = 0; i < kMonitorBlockSamples; ++i) {
    const uint16_t x = static_cast<uint16_t>(kMonitorFirstColumn + i);
    const uint16_t old_y = rows[i];
    const uint16_t new_y = MonitorRow(block[i]);
    // Samples 0 and -100 both map to row 146, so such a change costs no pixel access.
    if (drawn && old_y == new_y) continue;  // a point that stays is not redrawn
    // The old point is removed before the new one is drawn. On the first block after a reset both
    // can be the same pixel, and the reverse order would erase the new point. Where TestPixel
    // reports true, the old pixel returns to the grid's light blue and a new point becomes light
    // cyan; elsewhere they are black and light green.
    PutPixel(program, x, old_y, TestPixel(program, x, old_y) ? kColourLightBlue : 0);
    rows[i] = new_y;
    PutPixel(program, x, new_y,
             TestPixel(program, x, new_y) ? kColourLightCyan : kColourLightGreen);
  }
  // Set only after the loop, and read into `drawn` before it, so the first block draws every
  // column.
  program.screen.monitor_points_drawn = 1;
}

}  // namespace sonotrace
