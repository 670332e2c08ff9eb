// The remark editor driven by typed keys and clicks on the assembled PC: the bytes it stores
// in the Catalogue and in the pattern file (read back by python), the mode indicator and
// the text on the screen.
#include "screens/remark_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "screens/commands/command_machine.h"
#include "library/pattern_library.h"
#include "library/pattern_sets.h"
#include "program/library_texts.h"
#include "screens/pattern_recording.h"
#include "support/run_command.h"

namespace sonotrace {
namespace {

using test_support::CommandMachine;
using test_support::kSamples;

std::string Bytes(const Remark& remark) {
  return {reinterpret_cast<const char*>(remark.chars.data()), remark.length};
}

// Pattern 6 on table row 2 (ListTop 4), stored with `remark`; the editor opened on it
// with `script` typed meanwhile.
void EditPattern6(CommandMachine& m, std::string_view remark, const std::string& script) {
  m.StoreWithRemark(6, std::vector<int16_t>(kSamples, 0), remark);
  m.program().catalogue.list_top = 4;
  SetCurrentPattern(m.program(), 6);
  m.Script(script);
  EditRemark(m.program(), 2);
}

TEST(EditRemark, StoresTheTypedBytesInTheCatalogueAndThePatternFile) {
  struct Case {
    const char* name;
    std::string before;
    std::string script;  // after it the editing has ended
    std::string after;
    uint8_t cyrillic_mode;
  };
  const std::string full(32, 'a');
  const std::vector<Case> cases = {
      {"Latin", "", "0.1 text \"Hi there\"\n1 key Enter\n", "Hi there", 0},
      {"Cyrillic", "", "0.1 key F9\n0.2 text \"ghbdtn\"\n1 key Enter\n", "\xAF\xE0\xA8\xA2\xA5\xE2",
       1},
      {"Cyrillic punctuation, digits and space", "",
       "0.1 key F9\n0.2 text \"/?@ 7\"\n1 key Enter\n", ".,\" 7", 1},
      {"F9 twice is Latin again", "", "0.1 key F9\n0.2 key F9\n0.3 text \"ab\"\n1 key Enter\n",
       "ab", 0},
      {"appended to the old remark", "Old", "0.1 text \"er\"\n1 key Enter\n", "Older", 0},
      {"a 33rd character is ignored", full, "0.1 text \"xy\"\n1 key Enter\n", full, 0},
      {"Backspace on 32", full, "0.1 text \"x\"\n0.3 key Backspace\n0.4 text \"b\"\n1 key Enter\n",
       std::string(31, 'a') + "b", 0},
      {"Backspace on empty", "", "0.1 key Backspace\n0.2 text \"k\"\n1 key Enter\n", "k", 0},
      {"keys without a character and Esc do nothing", "ab",
       "0.1 key Left\n0.2 key Home\n0.3 key Del\n0.4 key Esc\n0.5 key Tab\n0.6 text \"c\"\n"
       "1 key Enter\n",
       "abc", 0},
      {"a left click anywhere ends and saves", "",
       "0.1 text \"zz\"\n0.5 click 100 100\n0.7 text \"q\"\n", "zz", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandMachine m;
    EditPattern6(m, c.before, c.script);
    const Remark& remark = m.program().catalogue.remarks[5];
    EXPECT_EQ(c.after, Bytes(remark));
    for (std::size_t i = remark.length; i < remark.chars.size(); ++i) EXPECT_EQ(0, remark.chars[i]);
    EXPECT_EQ(c.after, CommandMachine::FileRemark(m.PatternPath(6)));
    EXPECT_EQ(c.cyrillic_mode, m.program().screen.cyrillic_mode);
    EXPECT_EQ(0, m.program().screen.waiting_for_key);
    EXPECT_EQ(0, m.program().capture.pending_key);
    EXPECT_EQ(std::string(12, ' '), m.TextAt(45, 54, 12));  // the indicator is erased
  }
}

TEST(EditRemark, TheTableShowsTheTypedRemark) {
  CommandMachine m;
  // The editor is left open (no Enter) while the screen is read, then a click ends it.
  std::vector<uint8_t> colours;
  m.StoreWithRemark(6, std::vector<int16_t>(kSamples, 0), "Hi");
  m.program().catalogue.list_top = 4;
  m.program().screen.cyrillic_mode = 1;
  m.Script("0.1 text \"ghbdtn\"\n0.9 key F9\n1.0 text \"ok\"\n2 click 5 5\n");
  EditRemark(m.program(), 2);
  // Row 31 + 2, column 28: the remark as typed, the cursor gone, in the table's white for an
  // existing pattern once the table is drawn again.
  EXPECT_EQ(CommandMachine::AsRead("Hi\xAF\xE0\xA8\xA2\xA5\xE2ok"), m.TextAt(33, 28, 10, &colours));
  EXPECT_EQ(std::vector<uint8_t>(10, 15), colours);
  EXPECT_EQ(0, m.program().screen.cyrillic_mode);
}

TEST(ShowKeyboardMode, WritesTheActiveModeInWhite) {
  for (const uint8_t mode : {0, 1}) {
    CommandMachine m;
    m.program().screen.cyrillic_mode = mode;
    ShowKeyboardMode(m.program());
    std::vector<uint8_t> colours;
    EXPECT_EQ("LAT/RUS {F9}", m.TextAt(45, 54, 12, &colours));
    const uint8_t lat = mode == 0 ? 15 : 7;
    const uint8_t rus = mode == 1 ? 15 : 7;
    EXPECT_EQ(std::vector<uint8_t>({lat, lat, lat, 7, rus, rus, rus, 0, 7, 14, 14, 7}), colours);
  }
}

TEST(EditRemark, ANumberWithoutAPatternWritesNothingAndALaterRecordingStoresTheRemark) {
  CommandMachine m;
  m.program().catalogue.list_top = 10;
  SetCurrentPattern(m.program(), 12);
  m.Script("0.1 text \"Door bell\"\n1.5 key Enter\n");
  EditRemark(m.program(), 2);
  // Typed after the default remark of a number without a pattern.
  const std::string remark = Bytes(DefaultRemark(12)) + "Door bell";
  EXPECT_EQ(remark, Bytes(m.program().catalogue.remarks[11]));
  EXPECT_FALSE(std::filesystem::exists(m.PatternPath(12)));
  EXPECT_FALSE(IsExisting(m.program(), 12));

  RecordPattern(m.program(), 2);
  EXPECT_EQ(remark, CommandMachine::FileRemark(m.PatternPath(12)));
  EXPECT_TRUE(IsMarked(m.program(), 12));
}

TEST(EditRemark, SavingMarksAnUnmarkedPatternWhileFewerThanTwelveAre) {
  CommandMachine m;
  m.StoreWithRemark(6, std::vector<int16_t>(kSamples, 0), "r");
  Unmark(m.program(), 6);
  m.program().catalogue.list_top = 4;
  m.Script("0.1 key Enter\n");
  EditRemark(m.program(), 2);
  EXPECT_TRUE(IsMarked(m.program(), 6));
}

TEST(CyrillicMap, MapsTheUsPositionsOfTheRussianLayout) {
  // Characters that stay, and a few of every row of the keyboard.
  for (const char c : std::string(" !%()*+-0123456789=\\_")) {
    EXPECT_EQ(static_cast<uint8_t>(c), CyrillicMap(static_cast<uint8_t>(c), 1)) << c;
  }
  const std::vector<std::pair<char, uint8_t>> pairs = {
      {'q', 0xA9}, {'p', 0xA7}, {'[', 0xE5}, {']', 0xEA}, {'a', 0xE4}, {';', 0xA6}, {'\'', 0xED},
      {'z', 0xEF}, {',', 0xA1}, {'.', 0xEE}, {'/', 0x2E}, {'`', 0xF1}, {'~', 0xF0}, {'Q', 0x89},
      {'{', 0x95}, {'}', 0x9A}, {':', 0x86}, {'"', 0x9D}, {'<', 0x81}, {'>', 0x9E}, {'?', 0x2C},
      {'@', 0x22}, {'#', 0xFC}, {'$', 0x3B}, {'^', 0x3A}, {'&', 0x3F}, {'|', 0x2F}, {'Z', 0x9F}};
  for (const auto& [typed, stored] : pairs) {
    EXPECT_EQ(stored, CyrillicMap(static_cast<uint8_t>(typed), 1)) << typed;
    EXPECT_EQ(static_cast<uint8_t>(typed), CyrillicMap(static_cast<uint8_t>(typed), 0)) << typed;
  }
  // Code page 866 characters typed as they are stay in both modes.
  EXPECT_EQ(0xE0, CyrillicMap(0xE0, 1));
  // Every letter maps to a different Cyrillic letter.
  std::vector<uint8_t> letters;
  for (int c = 'A'; c <= 'z'; ++c) {
    if (!std::isalpha(c)) continue;
    letters.push_back(CyrillicMap(static_cast<uint8_t>(c), 1));
  }
  std::sort(letters.begin(), letters.end());
  EXPECT_EQ(letters.end(), std::adjacent_find(letters.begin(), letters.end()));
}

}  // namespace
}  // namespace sonotrace
