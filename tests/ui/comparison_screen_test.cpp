// The comparison screen as the monitor shows it: the split, the grid, the panel, and the
// diagrams turn by turn, including the jumps between the two copies of the strip.
#include "screens/comparison_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "screen_fixture.h"
#include "screens/diagrams.h"
#include "screens/status_panel.h"
#include "ui/graphics_screen.h"
#include "ui/performance_text.h"

namespace sonotrace {
namespace {

constexpr int kWidth = 640;

// The frame rows as the screen's layout gives them, in Unicode.
const char* const kFrameRowsUnicode[] = {
    "╔════════════════════════════════╤════╦════════════════════════════════╤════╗",
    "║                                │    ║                                │    ║",
    "║                                │    ║                                │    ║",
    "║                                │    ║                                │    ║",
    "║                                │    ║                                │    ║",
    "║                                │    ║                                │    ║",
    "║                                │    ║                                │    ║",
    "╚════════════════════════════════╧════╩════════════════════════════════╧════╝",
    "║ Start│                   ║ Threshold  {↓,↑}│  /54║ Check files {C}│   ║",
    "║ Now  │                   ║ Input  Vol {<,>}│  /31║ Auto-Exit   {A}│   ║",
    "╠══════╧════════╤══════════╣ Output Vol {[,]}│  /31║                │   ║",
    "║ Performance:  │      %   ╠═════════════════╧══╦══╩════════════════╧═══╣",
    "║ Scrolling: {G}│          ║ RefreshScreen: {F5}║ Signal Source:        ║",
    "║ Vert.sinc: {V}│          ║ Screenshot:    {F6}║ Exit:          {Esc}  ║",
};

// UTF-8 to code page 866 for the characters of the frame.
std::string ToCp866(const std::string& utf8) {
  // The arrows use the glyphs that the PC character set has at the control codes 0x18 and 0x19;
  // the other entries are box-drawing characters.
  static const std::map<std::string, char> kBox = {
      {"╔", '\xC9'}, {"╗", '\xBB'}, {"╚", '\xC8'}, {"╝", '\xBC'}, {"═", '\xCD'},
      {"║", '\xBA'}, {"╤", '\xD1'}, {"╧", '\xCF'}, {"╦", '\xCB'}, {"╩", '\xCA'},
      {"╠", '\xCC'}, {"╣", '\xB9'}, {"│", '\xB3'}, {"↓", '\x19'}, {"↑", '\x18'}};
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells how long a UTF-8 character is. The box and arrow characters all start
    // with 0xE2 and take three bytes, so longer forms are not handled.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    const std::string ch = utf8.substr(i, length);
    // at() throws for a character missing from the table, so a slip in the layout above fails the
    // test and does not pass unnoticed.
    out.push_back(length == 1 ? ch[0] : kBox.at(ch));
    i += length;
  }
  return out;
}

TEST(StatusPanel, FrameRowsAreTheLayoutInCodePage866) {
  for (int row = 0; row < kPanelRows; ++row) {
    EXPECT_EQ(kPanelFrame[row].text, ToCp866(kFrameRowsUnicode[row])) << "row " << row;
    // The upper eight rows are 77 characters wide and the others 73. Starting at columns 2 and 4
    // they cover 2 to 78 and 4 to 76, both centred on column 40.
    EXPECT_EQ(kPanelFrame[row].column, row < 8 ? 2 : 4) << "row " << row;
  }
}

TEST(StatusPanel, PerformanceFitsFourCharacters) {
  // 9'999 is the last value shown in full. From 10'000 on the thousands are cut, not rounded, so
  // 12'999 still gives 12k, and 65'535 is the largest value the type can hold.
  const struct {
    uint16_t percent;
    const char* text;
  } cases[] = {{0, "   0"},      {99, "  99"},     {100, " 100"},    {9'999, "9999"},
               {10'000, " 10k"}, {12'345, " 12k"}, {12'999, " 12k"}, {65'535, " 65k"}};
  for (const auto& c : cases) {
    const std::array<char, 4> text = FormatPerformance(c.percent);
    // The array has no terminating zero, so the length is passed along.
    EXPECT_EQ(std::string(text.data(), 4), c.text) << c.percent;
  }
}

// Prepares a program whose remarks, start stamp and slots are all known. A test adjusts the
// settings first and then calls SetUpScreen, which draws from them; Frame and At read the
// resulting picture.
class ComparisonScreenTest : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    // Keeps the "MMX request" texts out of the diagrams, so that unused places are plain
    // background.
    program.hardware.mmx_present = 1;
    for (int n = 1; n <= kPatternCount; ++n) {
      Remark& remark = program.catalogue.remarks[n - 1];
      // Adding 1000 and dropping the first digit pads with zeros: 3 becomes 1003 and then "003".
      const std::string text = "Pattern-" + std::to_string(1000 + n).substr(1);
      remark.length = static_cast<uint8_t>(text.size());
      std::memcpy(remark.chars.data(), text.data(), text.size());
    }
    const char start[] = " 9:07   7 Sep 2000";
    std::memcpy(program.comparison.start_stamp.data(), start, kDateTimeStampChars);
    UseSlots(12);
  }
  void UseSlots(uint8_t n) {
    program.settings.compare_count = n;
    // Gives 3, 5, 7 and so on, so slot 7 holds number 17. Slot and number differ everywhere, which
    // exposes code that mixes them up.
    for (uint8_t k = 0; k < n; ++k) program.settings.compare_numbers[k] = 3 + 2 * k;
  }
  void SetUpScreen() {
    EnterGraphicsScreen(program);
    SetUpComparisonScreen(program);
  }
  std::vector<uint8_t> Frame() { return Indexes(pc.Render()); }
  static uint8_t At(const std::vector<uint8_t>& frame, int x, int y) {
    return frame[static_cast<std::size_t>(y * kWidth + x)];
  }
};

TEST_F(ComparisonScreenTest, StartShowsTheGridOfRow143AndThePanelFromLine337) {
  SetUpScreen();
  EXPECT_EQ(program.comparison.scroll_position, kFirstCopyStart);
  const std::vector<uint8_t> frame = Frame();
  for (int y = 0; y <= 336; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Seven dotted lines, at 0, 56 and so on to 336, enclose six bands for each half of the
      // screen.
      const uint8_t grid = (y % 56 == 0 && x % 2 == 1) ? 9 : 0;
      // ASSERT stops at the first wrong pixel; EXPECT could print hundreds of thousands of
      // messages.
      ASSERT_EQ(At(frame, x, y), grid) << "x " << x << " line " << y;
    }
  }
  for (int y = 337; y < 480; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      ASSERT_EQ(At(frame, x, y), Pixel(x, y - 337)) << "x " << x << " line " << y;
    }
  }
  // The panel's first frame row on screen lines 337..346: the double line on its rows 4, 6.
  EXPECT_EQ(At(frame, 2 * 8 + 7, 337 + 4), 7);
  EXPECT_EQ(At(frame, 3 * 8, 337 + 5), 0);
  EXPECT_EQ(At(frame, 3 * 8, 337 + 6), 7);
}

TEST_F(ComparisonScreenTest, PanelShowsTheValuesRemarksAndKeyLetters) {
  program.settings.threshold = 7;
  program.settings.input_volume = 31;
  program.settings.output_volume = 0;
  program.settings.check_files = 1;
  program.settings.source = kSourceMicrophone;
  program.settings.vertical_sync = 1;
  program.comparison.coincidence_counts[0] = 0;
  program.comparison.coincidence_counts[7] = 12;
  SetUpScreen();
  for (int row = 0; row < kPanelRows; ++row) {
    std::string shown =
        TextAt(row, kPanelFrame[row].column, static_cast<int>(kPanelFrame[row].text.size()));
    // Compare the frame around the values that stand in it.
    if (row >= 1 && row <= 6) continue;
    // The lower rows hold values too, so only rows 0 and 7, which are frame alone, are compared
    // whole. The values have their own checks below.
    if (row >= 8) continue;
    EXPECT_EQ(shown, kPanelFrame[row].text) << "row " << row;
  }
  // The field is compared over its full 32 characters: 11 of text and 21 zero characters after
  // them.
  const std::string remark3 = "Pattern-003" + std::string(21, '\0');
  const auto slot0 = ReadCells(1, 3, 32);
  EXPECT_EQ(slot0.text, remark3);
  EXPECT_EQ(slot0.colours[0], 15);
  // Slots 0 to 5 stand on the left and 6 to 11 on the right, so slot 7 is the second on its side,
  // in row 2.
  EXPECT_EQ(TextAt(2, 41, 11), "Pattern-017") << "Slot 7 on the right";
  const auto zero = ReadCells(1, 36, 4);
  EXPECT_EQ(zero.text, "   0");
  EXPECT_EQ(zero.colours[3], 7) << "a count of 0 in grey";
  const auto twelve = ReadCells(2, 74, 4);
  EXPECT_EQ(twelve.text, "  12");
  EXPECT_EQ(twelve.colours[3], 15);
  EXPECT_EQ(TextAt(8, 12, 18), " 9:07   7 Sep 2000");
  EXPECT_EQ(TextAt(9, 12, 18), "12:34   7 Mar 2024") << "NowStamp fresh from the clock";
  // Drawing the panel must also store the stamp in the program, not just show it.
  EXPECT_EQ(std::string(program.comparison.now_stamp.data(), 18), "12:34   7 Mar 2024");
  EXPECT_EQ(TextAt(8, 50, 2), " 7");
  EXPECT_EQ(TextAt(9, 50, 2), "31");
  EXPECT_EQ(TextAt(10, 50, 2), " 0");
  EXPECT_EQ(TextAt(8, 73, 3), "On ");
  EXPECT_EQ(TextAt(9, 73, 3), "Off");
  EXPECT_EQ(TextAt(12, 24, 3), "On ");
  EXPECT_EQ(TextAt(13, 24, 3), "On ");
  EXPECT_EQ(TextAt(12, 69, 6), " Mic. ");
  // The keys stand between braces in the frame, except for S, which is the first letter of the
  // word Source. Each must be highlighted in colour 14.
  const struct {
    int row, column;
    const char* text;
  } keys[] = {{12, 18, "G"},   {13, 18, "V"}, {12, 49, "F5"}, {13, 49, "F6"},  {12, 61, "S"},
              {13, 70, "Esc"}, {8, 70, "C"},  {9, 70, "A"},   {8, 45, "\x19"}, {8, 47, "\x18"},
              {9, 45, "<"},    {9, 47, ">"},  {10, 45, "["},  {10, 47, "]"}};
  for (const auto& key : keys) {
    const auto read = ReadCells(key.row, key.column, static_cast<int>(std::strlen(key.text)));
    EXPECT_EQ(read.text, key.text);
    for (uint8_t colour : read.colours) EXPECT_EQ(colour, 14) << key.text;
  }
  EXPECT_EQ(TextAt(12, 4, 12), "\xBA Scrolling:");
}

TEST_F(ComparisonScreenTest, MmxRequestStandsInTheUnusedPlacesOnlyWithoutMmx) {
  SetUpScreen();
  EXPECT_EQ(TextAt(22, 28, 11), std::string(11, ' '));
  program.hardware.mmx_present = 0;
  UseSlots(1);
  SetUpScreen();
  // With one slot in use eleven places are free: five on the left, below slot 0, and six on the
  // right.
  const int cells[][2] = {{22, 28}, {28, 28}, {33, 28}, {39, 28}, {45, 28}, {17, 68},
                          {22, 68}, {28, 68}, {33, 68}, {39, 68}, {45, 68}};
  for (const auto& cell : cells) {
    EXPECT_EQ(TextAt(cell[0], cell[1], 11), "MMX request") << cell[0] << "," << cell[1];
  }
}

TEST_F(ComparisonScreenTest, SplitAndPanningRegisters) {
  SetUpScreen();
  // The VGA line compare value has ten bits in three registers: the low eight here, bit 8 in
  // register 0x07 and bit 9 in 0x09. Together they make 0x150, or 336, the last line above the
  // panel.
  EXPECT_EQ(pc.vga().crtc().Get(0x18), 0x50);
  EXPECT_EQ(pc.vga().crtc().Get(0x07) & 0x10, 0x10);
  EXPECT_EQ(pc.vga().crtc().Get(0x09) & 0x40, 0);
  // Bit 0 selects graphics. Bit 5 resets the pixel panning below the split, without which the
  // panel would shiver sideways as the diagrams scroll.
  EXPECT_EQ(pc.vga().attribute().Get(0x10), 0x21);
  program.comparison.scroll_position = 307'845;
  SetPanning(program);
  // The position counts pixels, eight to a byte. 307'845 is 38'480 bytes and 5 pixels: the bytes
  // go into the start address, high half first, and the 5 into the panning register.
  EXPECT_EQ(pc.vga().crtc().Get(0x0C) << 8 | pc.vga().crtc().Get(0x0D), 307'845 / 8);
  EXPECT_EQ(pc.vga().attribute().Get(0x13), 5);
  EXPECT_FALSE(pc.graphics_access_with_interrupts());
}

// The newest column of each half as the diagram elements make it, colours combined by OR.
class DiagramTest : public ComparisonScreenTest {
 protected:
  // Turns until `turns` have passed since the set-up, checking every drawn column.
  void Turn(const std::function<uint8_t(int slot, int turn)>& likeness) {
    ++turn_;
    for (int k = 0; k < kMaxSlots; ++k) {
      // All twelve slots get a level, even those not in use, so a bar drawn for an unused slot
      // shows up as an error.
      program.comparison.slot_levels[k].likeness = likeness(k, turn_);
    }
    // Read before the turn, because AdvanceDiagrams works on the countdown and the old value
    // decides whether this turn draws a mark.
    const bool mark = program.comparison.second_mark_countdown == 1;
    AdvanceDiagrams(program);
    CheckNewestColumns(mark);
  }
  void CheckNewestColumns(bool mark) {
    const uint32_t n = program.settings.compare_count;
    const uint32_t t = program.settings.threshold;
    // The grid is drawn only at even positions, which gives dots in every other column as it
    // scrolls.
    const bool grid = program.comparison.scroll_position % 2 == 0;
    const std::vector<uint8_t> frame = Frame();
    for (int half = 0; half < 2; ++half) {
      // New columns appear at the right edge of each half.
      const int x = half == 0 ? 319 : 639;
      for (uint32_t y = 0; y <= 336; ++y) {
        const uint32_t band = y / 56;
        const uint32_t slot = half * 6 + band;
        uint8_t colour = 0;
        if (grid && y % 56 == 0) colour |= 9;
        // The slots of this half: with 8 in use, 6 on the left and 2 on the right.
        const uint32_t marked = half == 0 ? std::min(n, 6u) : (n > 6 ? n - 6 : 0);
        if (mark && y % 4 == 0 && y / 4 < 14 * marked) colour |= 1;
        // The band test matters on the left, where band 6 would otherwise count as slot 6, which
        // belongs to the right half.
        if (band < 6 && slot < n) {
          const uint32_t level = program.comparison.slot_levels[slot].likeness;
          if (y == 56 * band + 55 - t) colour |= 4;
          // Both ends are included, so a level fills one pixel more than its number. Where the bar
          // covers the threshold, 10 and 4 combine to 14.
          if (y >= 56 * band + 55 - level && y <= 56 * band + 55) colour |= 10;
        }
        ASSERT_EQ(At(frame, x, static_cast<int>(y)), colour)
            << "turn " << turn_ << " x " << x << " line " << y;
      }
    }
    // The separator right of the newest left column, on the even lines 2..334.
    for (int y = 2; y <= 334; y += 2) {
      // Column 320 is also the oldest one of the right half, whose bars can add further colour
      // bits, so only the bits of 9 are tested.
      ASSERT_EQ(At(frame, 320, y) & 9, 9) << "turn " << turn_ << " line " << y;
    }
  }
  int turn_ = 0;
};

TEST_F(DiagramTest, NewestColumnsShowBarsMarksGridAndThresholds) {
  // The cases cover a single slot with a rising level, a right half in partial use, both extreme
  // levels side by side under the highest threshold, and a bar whose top meets the threshold with
  // the right half empty.
  const struct {
    uint8_t slots;
    uint8_t threshold;
    std::function<uint8_t(int, int)> likeness;
  } cases[] = {
      {1, 32, [](int, int turn) { return static_cast<uint8_t>(turn % 55); }},
      {8, 0, [](int slot, int turn) { return static_cast<uint8_t>((turn * 7 + slot) % 55); }},
      {12, 54, [](int slot, int) { return static_cast<uint8_t>(slot % 2 ? 54 : 0); }},
      {6, 20, [](int, int) { return uint8_t{20}; }},
  };
  for (const auto& c : cases) {
    // The braces convert to int, since a uint8_t would be printed as a character.
    SCOPED_TRACE(testing::Message() << int{c.slots} << " slots, threshold " << int{c.threshold});
    UseSlots(c.slots);
    program.settings.threshold = c.threshold;
    // Set again for each case so that all of them start at the same point of the countdown.
    program.comparison.second_mark_countdown = 24;
    turn_ = 0;
    SetUpScreen();
    for (int i = 0; i < 50; ++i) Turn(c.likeness);
  }
}

TEST_F(DiagramTest, SpotChecksOfTheBandEdges) {
  UseSlots(1);
  program.settings.threshold = 0;
  SetUpScreen();
  // Well away from 1, so that no second mark colours the columns checked here.
  program.comparison.second_mark_countdown = 10;
  program.comparison.slot_levels[0].likeness = 54;
  AdvanceDiagrams(program);  // P odd: no grid dots on this turn
  std::vector<uint8_t> frame = Frame();
  EXPECT_EQ(At(frame, 319, 0), 0) << "a Likeness of 54 stops below the grid line";
  EXPECT_EQ(At(frame, 319, 1), 10);
  EXPECT_EQ(At(frame, 319, 55), 14) << "threshold 0 under the bar shows yellow";
  // Even a level of 0 draws one pixel on a band's last line, so black here shows that the band was
  // skipped altogether.
  EXPECT_EQ(At(frame, 319, 56 + 55), 0) << "band 1 is not in use";
  EXPECT_EQ(At(frame, 639, 55), 0) << "nor the right half";
  program.settings.threshold = 54;
  program.comparison.slot_levels[0].likeness = 0;
  AdvanceDiagrams(program);
  frame = Frame();
  EXPECT_EQ(At(frame, 319, 1), 4) << "threshold 54 in red on line 1";
  EXPECT_EQ(At(frame, 319, 54), 0);
  EXPECT_EQ(At(frame, 319, 55), 10) << "a Likeness of 0 is one pixel";
  // The columns drawn one turn earlier moved one pixel to the left.
  EXPECT_EQ(At(frame, 318, 1), 10);
  EXPECT_EQ(At(frame, 318, 55), 14);
}

// The picture after a turn is the picture before it moved one pixel to the left, apart from
// the newest columns and the separator; the panel stays as it was.
void ExpectMovedByOnePixel(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                           uint32_t position) {
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t at = static_cast<std::size_t>(y * kWidth + x);
      if (y >= 337) {
        ASSERT_EQ(after[at], before[at]) << "panel x " << x << " line " << y;
      } else if (x != 319 && x != 320 && x != 639) {
        // The three columns left out have no such neighbour: 319 would take its pixel from the
        // other half, 639 from the start of the next line, and 320 receives the separator.
        ASSERT_EQ(after[at], before[at + 1])
            << "x " << x << " line " << y << " at ScrollPosition " << position;
      }
    }
  }
}

TEST_F(DiagramTest, JumpsBetweenTheCopiesCannotBeSeen) {
  program.hardware.mmx_present = 0;  // the "MMX request" texts scroll along too
  SetUpScreen();
  std::vector<uint8_t> before;
  // Each slot moves at its own pace and from its own start, for example (1 * 5 + 22) % 55 = 27 for
  // slot 2 on turn 1, so neighbouring columns differ and a wrong shift is noticed.
  auto likeness = [](int slot, int turn) {
    return static_cast<uint8_t>((turn * (slot + 3) + slot * 11) % 55);
  };
  // Each copy lasts 640 turns: turn 640 jumps to the second, turn 1280 back to the first, and turn
  // 1281 is the first one after the full round.
  for (int turn = 1; turn <= 1281; ++turn) {
    for (int k = 0; k < kMaxSlots; ++k) {
      program.comparison.slot_levels[k].likeness = likeness(k, turn);
    }
    // Turn 101 is an ordinary one for comparison. Frames are rendered only for these turns, since
    // a full picture on each of the 1281 would be slow.
    const bool watched = turn == 640 || turn == 1280 || turn == 101 || turn == 1281;
    if (watched) before = Frame();
    AdvanceDiagrams(program);
    if (turn == 640) {
      EXPECT_EQ(program.comparison.scroll_position, kSecondCopyStart);
    }
    if (turn == 1280) {
      EXPECT_EQ(program.comparison.scroll_position, kFirstCopyStart);
    }
    if (watched) {
      SCOPED_TRACE(testing::Message() << "turn " << turn);
      ExpectMovedByOnePixel(before, Frame(), program.comparison.scroll_position);
    }
    const uint32_t p = program.comparison.scroll_position;
    // The end values are excluded: a position that reaches the end of a copy must already have
    // jumped within the same turn.
    ASSERT_TRUE((p >= kFirstCopyStart && p < kFirstCopyEnd) ||
                (p >= kSecondCopyStart && p < kSecondCopyEnd))
        << p;
  }
}

TEST_F(DiagramTest, RefreshedPanelLeavesTheDiagramsAlone) {
  SetUpScreen();
  for (int turn = 0; turn < 30; ++turn) {
    program.comparison.slot_levels[3].likeness = static_cast<uint8_t>(turn);
    AdvanceDiagrams(program);
  }
  const std::vector<uint8_t> before = Frame();
  // Changed after the picture was taken, so the panel has something new to show. The columns
  // already drawn must keep their old threshold line.
  program.settings.threshold = 50;
  program.comparison.coincidence_counts[2] = 3;
  // F5 of the loop: the panel's 143 rows cleared in all planes, then drawn anew.
  for (int plane = 0; plane < 4; ++plane) {
    for (uint32_t i = 0; i < kPanelBytes; ++i) pc.vga().planes().SetByte(plane, i, 0);
  }
  DrawStatusPanel(program);
  const std::vector<uint8_t> after = Frame();
  // Only the lines above the panel have to be identical, as the panel itself now shows other
  // values.
  for (int y = 0; y < 337; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      ASSERT_EQ(At(after, x, y), At(before, x, y)) << x << "," << y;
    }
  }
  EXPECT_EQ(TextAt(8, 50, 2), "50");
  // Slot 2 is the third on the left, hence row 3.
  EXPECT_EQ(TextAt(3, 36, 4), "   3");
}

}  // namespace
}  // namespace sonotrace
