#include "screens/main_screen.h"

#include <array>
#include <string>
#include <string_view>

#include "audio/mixer.h"
#include "library/pattern_library.h"
#include "library/pattern_sets.h"
#include "program/number_text.h"
#include "ui/highlight.h"
#include "ui/mouse.h"
#include "ui/performance_text.h"
#include "ui/pixels.h"
#include "ui/text.h"

namespace sonotrace {
namespace {

// The frames below are written with stand-ins for the code page 866 box characters, so that
// their columns line up in the source; FrameText puts the real bytes in.
//   [ ┌ DA   ^ ┬ C2   ] ┐ BF   - ─ C4   | │ B3   { ├ C3   + ┼ C5   } ┤ B4
//   < └ C0   _ ┴ C1   > ┘ D9   # ▒ B1 (the scroll-bar track)
std::string FrameText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    switch (c) {
      case '[':
        c = '\xDA';
        break;
      case '^':
        c = '\xC2';
        break;
      case ']':
        c = '\xBF';
        break;
      case '-':
        c = '\xC4';
        break;
      case '|':
        c = '\xB3';
        break;
      case '{':
        c = '\xC3';
        break;
      case '+':
        c = '\xC5';
        break;
      case '}':
        c = '\xB4';
        break;
      case '<':
        c = '\xC0';
        break;
      case '_':
        c = '\xC1';
        break;
      case '>':
        c = '\xD9';
        break;
      case '#':
        c = '\xB1';
        break;
      default:
        break;
    }
  }
  return out;
}

constexpr uint8_t kTrackChar = 0xB1;
constexpr uint8_t kThumbChar = 0xDB;
constexpr char kUpTriangle = '\x1E';
constexpr char kDownTriangle = '\x1F';

constexpr uint8_t kTableFirstRow = 31;
constexpr uint8_t kTableRows = 12;

constexpr std::string_view kTableTop =
    "[------^-----^----^-------^--------------------------------^------------------]";
constexpr std::string_view kTableHeading =
    "|RECORD|ERASE|PLAY|COMPARE|             REMARK             |     CREATED      |";
constexpr std::string_view kTableRule =
    "{------+-----+----+-------+--------------------------------+------------------}";
constexpr std::string_view kTableRow =
    "#|      |     |    |       |                                |                  |";
constexpr std::string_view kTableBottom =
    "{------_-----_----_-------_------------^-------------------_------------------>";
constexpr std::string_view kCounterRows[] = {
    " | Number of all existing patterns:     |",
    " | Number of the selected patterns:     |",
    " | Computer's performance: (%)          |",
    " <-------------------------------------->",
};

struct Box {
  uint8_t top;
  uint8_t column;
  std::initializer_list<std::string_view> lines;
};

void Write(Program& program, uint8_t row, uint8_t column, uint8_t colour, std::string_view text) {
  WriteText(program, row, column, colour, text);
}

void WriteFrame(Program& program, uint8_t row, uint8_t column, std::string_view text) {
  WriteText(program, row, column, kColourGrey, FrameText(text));
}

void WriteChar(Program& program, uint8_t row, uint8_t column, uint8_t colour, char c) {
  WriteText(program, row, column, colour, std::string_view(&c, 1));
}

// One volume box: its frame, the up and down keys drawn as raw bytes (their braces are text).
void DrawVolumeBox(Program& program, uint8_t column, std::string_view name, char up_key,
                   char down_key) {
  WriteFrame(program, 20, column, "[------]");
  WriteFrame(program, 21, column, name);
  WriteFrame(program, 22, column, "|VOLUME|");
  WriteFrame(program, 23, column, "{------}");
  const std::string up = std::string("\xB3 ") + kUpTriangle + " {" + up_key + "}\xB3";
  const std::string down = std::string("\xB3 ") + kDownTriangle + " {" + down_key + "}\xB3";
  Write(program, 24, column, kColourGrey, up);
  WriteFrame(program, 25, column, "| 22/31|");
  Write(program, 26, column, kColourGrey, down);
  WriteFrame(program, 27, column, "<------>");
}

void DrawControlPanel(Program& program) {
  constexpr uint8_t kPanelColumn = 71;
  const std::string_view exit_box[] = {"[------]", "| EXIT |", "<------>"};
  const std::string_view help_box[] = {"[------]", "| HELP |", "<------>"};
  const std::string_view source_box[] = {"[------]", "|SIGNAL|", "|SOURCE|", "{------}",
                                         "|LineIn|", "|  CD  |", "| Mic. |", "<------>"};
  for (uint8_t i = 0; i < 3; ++i) WriteFrame(program, 3 + i, kPanelColumn, exit_box[i]);
  for (uint8_t i = 0; i < 3; ++i) WriteFrame(program, 7 + i, kPanelColumn, help_box[i]);
  for (uint8_t i = 0; i < 8; ++i) WriteFrame(program, 11 + i, kPanelColumn, source_box[i]);
  DrawVolumeBox(program, kPanelColumn, "|INPUT |", '>', '<');
  DrawVolumeBox(program, 61, "|OUTPUT|", ']', '[');
}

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

constexpr uint8_t kColourLightGreen = 10;
constexpr uint8_t kColourLightCyan = 11;

}  // namespace

uint16_t MonitorRow(int16_t sample) {
  const uint16_t shifted = static_cast<uint16_t>(static_cast<uint16_t>(sample) + 32767u);
  return static_cast<uint16_t>(19 + shifted / 256);
}

void DrawMainScreen(Program& program) {
  constexpr std::string_view kTitle = "*** SONOTRACE ***";
  Write(program, 0, static_cast<uint8_t>((80 - kTitle.size()) / 2), kColourLightBlue, kTitle);
  Write(program, 0, 76, kColourLightBlue, "v5.5");

  WriteFrame(program, 28, 1, kTableTop);
  WriteFrame(program, 29, 1, kTableHeading);
  WriteChar(program, 30, 0, kColourGrey, kUpTriangle);
  WriteFrame(program, 30, 1, kTableRule);
  for (uint8_t r = 0; r < kTableRows; ++r) WriteFrame(program, kTableFirstRow + r, 0, kTableRow);
  WriteChar(program, 43, 0, kColourGrey, kDownTriangle);
  WriteFrame(program, 43, 1, kTableBottom);
  for (uint8_t i = 0; i < 4; ++i) WriteFrame(program, 44 + i, 0, kCounterRows[i]);

  DrawControlPanel(program);
  DrawKeyLetters(program);

  DrawPatternTable(program);
  ShowVolumes(program);
  ShowSelectedSource(program);
  ToggleHighlight(program);
}

void DrawPatternTable(Program& program) {
  const Catalogue& catalogue = program.catalogue;
  for (uint8_t r = 0; r < kTableRows; ++r) {
    const uint8_t row = kTableFirstRow + r;
    const TableRow entry = PatternAtRow(program, r);
    const uint8_t n = entry.pattern;
    const uint8_t colour = entry.exists ? kColourWhite : kColourGrey;
    const std::string number = FormatNumberSpacePadded(n, 3);
    Write(program, row, 4, colour, number);
    Write(program, row, 10, colour, number);
    Write(program, row, 15, colour, number);
    if (IsMarked(program, n)) {
      Write(program, row, 22, kColourWhite, "Yes");
    } else {
      Write(program, row, 22, kColourGrey, "No ");
    }
    const Remark& remark = catalogue.remarks[n - 1];
    Write(program, row, 28, colour,
          std::string_view(reinterpret_cast<const char*>(remark.chars.data()), kRemarkChars));
    const DateTimeStamp& date = catalogue.creation_dates[n - 1];
    Write(program, row, 61, kColourGrey, std::string_view(date.data(), date.size()));
  }

  for (uint8_t r = 0; r < kTableRows; ++r) {
    WriteChar(program, kTableFirstRow + r, 0, kColourGrey, static_cast<char>(kTrackChar));
  }
  WriteChar(program, static_cast<uint8_t>(kTableFirstRow + catalogue.list_top / 21), 0, kColourGrey,
            static_cast<char>(kThumbChar));

  const int marked = CountMarked(program);
  Write(program, 44, 36, kColourWhite, FormatNumberSpacePadded(CountExisting(program), 3));
  Write(program, 45, 36, kColourWhite, FormatNumberSpacePadded(marked, 3));
  Write(program, 29, 20, marked > 0 ? kColourWhite : kColourGrey, "COMPARE");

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
  for (uint8_t source = 0; source < 3; ++source) {
    Write(program, static_cast<uint8_t>(15 + source), 72,
          source == program.settings.source ? kColourWhite : kColourGrey, kNames[source]);
  }
}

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
    if (drawn && old_y == new_y) continue;  // a point that stays is not redrawn
    PutPixel(program, x, old_y, TestPixel(program, x, old_y) ? kColourLightBlue : 0);
    rows[i] = new_y;
    PutPixel(program, x, new_y,
             TestPixel(program, x, new_y) ? kColourLightCyan : kColourLightGreen);
  }
  program.screen.monitor_points_drawn = 1;
}

}  // namespace sonotrace
