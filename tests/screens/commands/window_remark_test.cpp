// The remark editor in the program's window under a private Xvfb, typed on with xdotool as a
// user types: a Latin remark, F9, a Cyrillic one on the US keys. The window's picture, read
// back cell by cell through the font, shows both, and the pattern file holds their bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "screens/commands/command_machine.h"
#include "e2e/e2e_fixture.h"
#include "support/child_process.h"
#include "support/xvfb_server.h"
#include "ui/screen_font.h"

namespace sonotrace::test_support {
namespace {

using namespace std::chrono_literals;

// `length` text cells of the window's 640x480 RGB picture from (row, column), each read as the
// first glyph of the font whose lit pixels it shows ('?' for none); `inverted` for cells under
// the focus highlight, where the glyph is dark on white.
std::string CellsOf(const std::string& rgb, int row, int column, int length,
                    bool inverted = false) {
  std::string text;
  for (int c = column; c < column + length; ++c) {
    std::array<uint8_t, kGlyphRows> bits{};
    for (int y = 0; y < kGlyphRows; ++y) {
      for (int x = 0; x < 8; ++x) {
        const std::size_t at = 3 * (static_cast<std::size_t>(row * kGlyphRows + y) * 640 +
                                    static_cast<std::size_t>(c * 8 + x));
        const bool dark = rgb[at] == 0 && rgb[at + 1] == 0 && rgb[at + 2] == 0;
        if (dark == inverted) {
          bits[y] = static_cast<uint8_t>(bits[y] | (0x80 >> x));
        }
      }
    }
    char found = '?';
    for (int g = 0; g < kGlyphCount; ++g) {
      if (std::equal(bits.begin(), bits.end(), kScreenFont.begin() + g * kGlyphRows)) {
        found = static_cast<char>(g);
        break;
      }
    }
    text.push_back(found);
  }
  return text;
}

class WindowRemarkTest : public EndToEndTest {};

TEST_F(WindowRemarkTest, ALatinAndACyrillicRemarkTypedIntoTheWindow) {
  if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
  std::string found;
  if (RunCommand("command -v xdotool import", found) != 0) {
    GTEST_SKIP() << "xdotool or ImageMagick's import is missing";
  }
  XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.Start(error, 800, 600)) << error;
  const std::string display = "DISPLAY=" + server.display() + " ";

  const std::string tone = ShellQuote(Path("tone.wav").string());
  Sox("-n -r 6144 -c 1 -b 16 " + tone + " synth 3 sine 700 gain -6");
  Sox("-n -r 6144 -c 1 -b 16 " + ShellQuote(Path("quiet.wav").string()) +
      " synth 60 pinknoise gain -40");
  ASSERT_EQ("pattern 001 stored: A\n",
            Sonotrace("--import-pattern=1 --from=" + tone + " --remark=A").output);

  test_support::ChildProcess program;
  ASSERT_TRUE(program.Start({SONOTRACE_BINARY, "--dir=" + Path("").string(), "--scale=1",
                             "--input=" + Path("quiet.wav").string()},
                            test_support::EnvironmentWithDisplay(server.display()),
                            Path("window.out"), Path("window.err")));
  const std::string id = server.FindWindow("sonotrace");
  ASSERT_FALSE(id.empty()) << "no window appeared";
  const auto type = [&](const std::string& what) {
    std::string out;
    RunCommand(display + "xdotool windowfocus --sync " + id + " " + what, out);
    std::this_thread::sleep_for(500ms);
  };
  const auto picture = [&] {
    std::string rgb;
    if (RunCommand(display + "import -window " + id + " -depth 8 rgb:- 2>/dev/null", rgb) != 0) {
      rgb.clear();
    }
    return rgb;
  };

  type("key space");  // ends the voice test
  // The main screen: its title in row 0.
  std::string rgb;
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < end &&
         CellsOf(rgb = picture(), 0, 31, 17) != "*** SONOTRACE ***") {
    if (rgb.size() != 640u * 480u * 3u) rgb = std::string(640 * 480 * 3, '\0');
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ("*** SONOTRACE ***", CellsOf(rgb, 0, 31, 17));

  // From PLAY of row 1 two cells right to its REMARK, Enter, then the typing.
  type("key --delay 100 Right Right Return");
  type("type --delay 100 ' Lat'");
  type("key F9");
  type("type --delay 100 ' ghbdtn'");
  rgb = picture();
  ASSERT_EQ(rgb.size(), 640u * 480u * 3u);
  // While editing: the remark at row 31, column 28, and RUS white in the indicator.
  const std::string typed = "A Lat \xAF\xE0\xA8\xA2\xA5\xE2";
  EXPECT_EQ(CommandMachine::AsRead(typed), CellsOf(rgb, 31, 28, 12));
  EXPECT_EQ("LAT/RUS {F9}", CellsOf(rgb, 45, 54, 12));
  // Saved: the table drawn again, the focus highlight back on the REMARK cell.
  type("key Return");
  EXPECT_EQ(CommandMachine::AsRead(typed), CellsOf(picture(), 31, 28, 12, /*inverted=*/true));

  type("key Escape");
  type("key Return");
  EXPECT_EQ(program.Wait(20s), std::optional<int>(0));
  EXPECT_EQ(typed, CommandMachine::FileRemark(Path("patterns/patt001.wav")));
}

}  // namespace
}  // namespace sonotrace::test_support
