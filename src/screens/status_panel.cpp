/*
 * Draws the 14-row status panel of the comparison screen and refreshes its single fields.
 * DrawStatusPanel prints the grey frame rows from kPanelFrame and then writes values and yellow
 * key letters over them, so frames have to come before contents. The small Show functions read the
 * current settings or comparison state and rewrite one field each, which lets them be called alone
 * after a change. The performance field is left blank by the full drawing and filled by
 * ShowPerformance.
 */
#include "screens/status_panel.h"

#include <algorithm>
#include <string>

#include "engine/clock_texts.h"
#include "program/cp866_text.h"
#include "program/number_text.h"
#include "ui/performance_text.h"
#include "ui/text.h"

namespace sonotrace {
namespace {

// The panel's frame rows, compiled into code page 866; the threshold keys are the arrows ↓ ↑.
constexpr Cp866Text kTopRow(
    "╔════════════════════════════════╤════╦════════════════════════════════╤════╗");
// Written from column 2, this puts the two 32-character remark fields at columns 3..34 and 41..72,
// each followed by a four-character field for the count.
constexpr Cp866Text kSlotRow(
    "║                                │    ║                                │    ║");
constexpr Cp866Text kBottomRow(
    "╚════════════════════════════════╧════╩════════════════════════════════╧════╝");
// The limits /54 and /31 belong to the frame; the values are written as two digits in front of
// them.
constexpr Cp866Text kStartRow(
    "║ Start│                   ║ Threshold  {↓,↑}│  /54║ Check files {C}│   ║");
constexpr Cp866Text kNowRow(
    "║ Now  │                   ║ Input  Vol {<,>}│  /31║ Auto-Exit   {A}│   ║");
constexpr Cp866Text kOutputRow(
    "╠══════╧════════╤══════════╣ Output Vol {[,]}│  /31║                │   ║");
constexpr Cp866Text kPerformanceRow(
    "║ Performance:  │      %   ╠═════════════════╧══╦══╩════════════════╧═══╣");
constexpr Cp866Text kScrollingRow(
    "║ Scrolling: {G}│          ║ RefreshScreen: {F5}║ Signal Source:        ║");
constexpr Cp866Text kVerticalSyncRow(
    "║ Vert.sinc: {V}│          ║ Screenshot:    {F6}║ Exit:          {Esc}  ║");

constexpr Cp866Text kArrowDown("↓");
constexpr Cp866Text kArrowUp("↑");

constexpr uint8_t kRemarkColumnLeft = 3;
constexpr uint8_t kRemarkColumnRight = 41;

// Cells are absolute screen positions, not offsets into the frame strings. Row 12 starts at column
// 4 and its G is the fifteenth character, hence column 18; changing a label's length or a row's
// column means changing these cells as well.
struct KeyLetters {
  TextCell cell;
  std::string_view text;
};
// clang-format off
constexpr KeyLetters kKeyLetters[] = {
    {{12, 18}, "G"},  {{13, 18}, "V"},   {{12, 49}, "F5"}, {{13, 49}, "F6"},
    {{12, 61}, "S"},  {{13, 70}, "Esc"}, {{8, 70}, "C"},   {{9, 70}, "A"},
    {{8, 45}, kArrowDown}, {{8, 47}, kArrowUp}, {{9, 45}, "<"},  {{9, 47}, ">"},
    {{10, 45}, "["},  {{10, 47}, "]"},
};
// clang-format on

void WriteAt(Program& program, TextCell cell, uint8_t colour, std::string_view text) {
  WriteText(program, cell.row, cell.column, colour, text);
}

// Padding to two places lets 9 replace 10 without leaving the old tens digit behind.
void ShowTwoDigits(Program& program, TextCell cell, uint8_t value) {
  WriteAt(program, cell, kColourWhite, FormatNumberSpacePadded(value, 2));
}

// Both texts are three characters wide, so switching from Off to On leaves no stray letter.
void ShowFlag(Program& program, TextCell cell, uint8_t flag) {
  WriteAt(program, cell, kColourWhite, flag ? "On " : "Off");
}

// The slot leads to a pattern number and that to the remark. A number outside 1..kPatternCount is
// skipped before it can index the catalogue, and the field stays as the frame left it.
void ShowRemark(Program& program, uint8_t slot) {
  const uint8_t number = program.settings.compare_numbers[slot];
  if (number < 1 || number > kPatternCount) return;
  const Remark& remark = program.catalogue.remarks[number - 1];
  // Slots 0..5 fill rows 1..6 on the left, slots 6..11 the same rows on the right. Slot 8 gives
  // row 1 + 8 % 6 = 3 and column 41.
  const TextCell cell{static_cast<uint8_t>(1 + slot % 6),
                      slot < 6 ? kRemarkColumnLeft : kRemarkColumnRight};
  // All 32 bytes: the free part of the field shows glyph 0, a row of dots.
  WriteAt(program, cell, kColourWhite,
          std::string_view(reinterpret_cast<const char*>(remark.chars.data()), kRemarkChars));
}

}  // namespace

// The index is the screen row: 0..7 form the slot area, starting at column 2, and 8..13 the
// settings area, starting at column 4. DrawStatusPanel splits its two frame loops at the same
// place.
const std::array<PanelRow, kPanelRows> kPanelFrame = {{
    {2, kTopRow},
    {2, kSlotRow},
    {2, kSlotRow},
    {2, kSlotRow},
    {2, kSlotRow},
    {2, kSlotRow},
    {2, kSlotRow},
    {2, kBottomRow},
    {4, kStartRow},
    {4, kNowRow},
    {4, kOutputRow},
    {4, kPerformanceRow},
    {4, kScrollingRow},
    {4, kVerticalSyncRow},
}};

void DrawStatusPanel(Program& program) {
  for (int row = 0; row <= 7; ++row) {
    WriteText(program, static_cast<uint8_t>(row), kPanelFrame[row].column, kColourGrey,
              kPanelFrame[row].text);
  }
  // Capping the count keeps the slot index within kMaxSlots even if compare_count is larger.
  const uint8_t slots = std::min<uint8_t>(program.settings.compare_count, kMaxSlots);
  for (uint8_t slot = 0; slot < slots; ++slot) {
    // A slot without coincidences so far has its count in grey, one with at least one in white.
    ShowCoincidenceCount(program, slot,
                         program.comparison.coincidence_counts[slot] ? kColourWhite : kColourGrey);
    ShowRemark(program, slot);
  }
  for (int row = 8; row < kPanelRows; ++row) {
    WriteText(program, static_cast<uint8_t>(row), kPanelFrame[row].column, kColourGrey,
              kPanelFrame[row].text);
  }
  // These fields lie in rows the loop above has just overwritten, so they can only be filled now.
  ShowThreshold(program);
  ShowInputVolume(program);
  ShowOutputVolume(program);
  ShowCheckFilesFlag(program);
  ShowAutoExitFlag(program);
  ShowScrollingFlag(program);
  ShowVerticalSyncFlag(program);
  ShowSignalSource(program);
  // The letters replace grey ones already in the frame, which is why they follow both frame loops.
  for (const KeyLetters& key : kKeyLetters) WriteAt(program, key.cell, kColourYellow, key.text);
  const DateTimeStamp& start = program.comparison.start_stamp;
  WriteAt(program, kStartStampCell, kColourWhite, std::string_view(start.data(), start.size()));
  // The start stamp is shown as stored, but the current one is formatted anew first; otherwise the
  // panel would open with whatever now_stamp held before.
  FormatDateTimeStamp(program, program.comparison.now_stamp);
  ShowNowStamp(program);
}

void ShowThreshold(Program& program) {
  ShowTwoDigits(program, kThresholdCell, program.settings.threshold);
}
void ShowInputVolume(Program& program) {
  ShowTwoDigits(program, kInputVolumeCell, program.settings.input_volume);
}
void ShowOutputVolume(Program& program) {
  ShowTwoDigits(program, kOutputVolumeCell, program.settings.output_volume);
}
void ShowCheckFilesFlag(Program& program) {
  ShowFlag(program, kCheckFilesCell, program.settings.check_files);
}
void ShowAutoExitFlag(Program& program) {
  ShowFlag(program, kAutoExitCell, program.settings.auto_exit);
}
void ShowScrollingFlag(Program& program) {
  ShowFlag(program, kScrollingCell, program.settings.scrolling);
}
void ShowVerticalSyncFlag(Program& program) {
  ShowFlag(program, kVerticalSyncCell, program.settings.vertical_sync);
}

// LineIn is the fallback for any value other than the two tested. All names are six characters
// wide, so each fully covers the previous one.
void ShowSignalSource(Program& program) {
  std::string_view name = "LineIn";
  if (program.settings.source == kSourceCd) name = "  CD  ";
  if (program.settings.source == kSourceMicrophone) name = " Mic. ";
  WriteAt(program, kSignalSourceCell, kColourWhite, name);
}

// Only displays the stored stamp. A caller that wants the current time has to run
// FormatDateTimeStamp on now_stamp first, as DrawStatusPanel does.
void ShowNowStamp(Program& program) {
  const DateTimeStamp& now = program.comparison.now_stamp;
  WriteAt(program, kNowStampCell, kColourWhite, std::string_view(now.data(), now.size()));
}

// The figure turns light red below 100 percent: 99 is red, 100 already white. The text has a fixed
// four characters, so a shorter number leaves nothing of a longer one.
void ShowPerformance(Program& program, uint16_t percent) {
  constexpr uint16_t kKeepingPace = 100;
  const std::array<char, 4> text = FormatPerformance(percent);
  WriteAt(program, kPerformanceCell, percent < kKeepingPace ? kColourLightRed : kColourWhite,
          std::string_view(text.data(), text.size()));
}

}  // namespace sonotrace
