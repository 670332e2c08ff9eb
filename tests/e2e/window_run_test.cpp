// The program in its window under a private Xvfb: while it waits on the refusal screen of a
// silent pattern, the window shows, pixel for pixel, the frame that the headless renderer
// gives for the same run on the assembled PC; a key typed into the window ends the wait, the
// main screen follows and stays after the input's end, and Esc, Enter leave with exit code 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "screens/comparison/comparison_fixture.h"
#include "e2e/e2e_fixture.h"
#include "platform/devices/vga/palette.h"
#include "support/child_process.h"
#include "support/xvfb_server.h"

namespace sonotrace::test_support {
namespace {

using namespace std::chrono_literals;

constexpr auto kWindowTimeout = 20s;

class WindowRunTest : public EndToEndTest {};

TEST_F(WindowRunTest, TheWindowShowsTheHeadlessFrameOfTheRefusalAndTakesAKey) {
  if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
  std::string found;
  if (RunCommand("command -v xdotool import", found) != 0) {
    GTEST_SKIP() << "xdotool or ImageMagick's import is missing";
  }

  // The frame as the assembled PC renders it at the refusal's wait for a key.
  ProgramRun reference(" /i /p4,9", RecordingWith7(2, -1));
  reference.StorePattern(4, Pattern7());
  reference.StorePattern(9, std::vector<int16_t>(kPatternSamples, 0));
  std::vector<uint8_t> expected;
  bool refused = false;
  reference.watched().on_write_string = [&](uint8_t, uint8_t, uint8_t, std::string_view text) {
    refused = refused || text == "Press any key";
  };
  reference.watched().on_idle = [&] {
    if (!refused || !expected.empty()) return;
    expected = reference.RenderIndexes();
    reference.PressKey(NamedKey("Enter"));
  };
  ASSERT_EQ(reference.Run(), 0);
  ASSERT_FALSE(expected.empty());

  XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.Start(error, 800, 600)) << error;
  const std::string display = "DISPLAY=" + server.display() + " ";

  // The same patterns, the same DOS command line, in a window of scale 1.
  Sox("-n -r 6144 -c 1 -b 16 " + ShellQuote(Path("rec.wav").string()) +
      " synth 2 pinknoise gain -30");
  test_support::ChildProcess program;
  ASSERT_TRUE(program.Start({SONOTRACE_BINARY, "--dir=" + reference.directory().string(),
                             "--scale=1", "--input=" + Path("rec.wav").string(),
                             "--output-wav=" + Path("out.wav").string(), "/i", "/p4,9"},
                            test_support::EnvironmentWithDisplay(server.display()),
                            Path("window.out"), Path("window.err")));

  const std::string id = server.FindWindow("sonotrace");
  ASSERT_FALSE(id.empty()) << "no window appeared";

  std::string expected_rgb;
  for (uint8_t index : expected) {
    const uint32_t rgb = platform::kVgaPalette[index];
    for (int shift : {16, 8, 0}) expected_rgb.push_back(static_cast<char>(rgb >> shift & 0xFF));
  }
  // The window shows the start-up report first; poll until the refusal is up.
  std::string rgb;
  const auto end = std::chrono::steady_clock::now() + kWindowTimeout;
  while (std::chrono::steady_clock::now() < end) {
    if (RunCommand(display + "import -window " + id + " -depth 8 rgb:- 2>/dev/null", rgb) == 0 &&
        rgb == expected_rgb) {
      break;
    }
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(rgb.size(), expected_rgb.size());
  std::size_t first = 0;
  while (first < rgb.size() && rgb[first] == expected_rgb[first]) ++first;
  ASSERT_EQ(first, rgb.size()) << "first differing pixel x " << first / 3 % 640 << " y "
                               << first / 3 / 640;

  // The key ends the wait and the main screen follows (its title in light blue on row 0);
  // the window stays there after the input's end until the user leaves: Esc, then Enter.
  std::string out;
  RunCommand(display + "xdotool windowfocus --sync " + id + " key Return", out);
  bool main_screen = false;
  while (!main_screen && std::chrono::steady_clock::now() < end + kWindowTimeout) {
    if (RunCommand(display + "import -window " + id + " -depth 8 rgb:- 2>/dev/null", rgb) == 0 &&
        rgb.size() == expected_rgb.size()) {
      for (std::size_t x = 248; x < 384 && !main_screen; ++x) {
        for (std::size_t y = 0; y < 10 && !main_screen; ++y) {
          const std::size_t at = 3 * (y * 640 + x);
          main_screen =
              rgb[at] == 0 && rgb[at + 1] == 0 && static_cast<uint8_t>(rgb[at + 2]) == 255;
        }
      }
    }
    if (!main_screen) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(main_screen);
  EXPECT_FALSE(program.Wait(1500ms).has_value());  // still running after its 2 s of input
  RunCommand(display + "xdotool windowfocus --sync " + id + " key Escape", out);
  std::this_thread::sleep_for(400ms);
  RunCommand(display + "xdotool windowfocus --sync " + id + " key Return", out);
  EXPECT_EQ(program.Wait(kWindowTimeout), std::optional<int>(0));
  EXPECT_FALSE(std::filesystem::exists(reference.directory() / "listing.lst"));
}

// The window's picture as 640x480 RGB bytes (scale 1), or empty.
std::string WindowPicture(const std::string& display, const std::string& id) {
  std::string rgb;
  if (RunCommand(display + "import -window " + id + " -depth 8 rgb:- 2>/dev/null", rgb) != 0 ||
      rgb.size() != 640u * 480u * 3u) {
    return {};
  }
  return rgb;
}

uint32_t RgbAt(const std::string& rgb, int x, int y) {
  const std::size_t at = 3 * (static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x));
  return static_cast<uint32_t>(static_cast<uint8_t>(rgb[at])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(rgb[at + 1])) << 8 |
         static_cast<uint8_t>(rgb[at + 2]);
}

// Whether the top-left pixel of each of `width` cells from (row, column) is white: the focus
// highlight stands there.
bool Highlighted(const std::string& rgb, int row, int column, int width) {
  for (int c = column; c < column + width; ++c) {
    if (RgbAt(rgb, c * 8, row * 10) != platform::kVgaPalette[15]) return false;
  }
  return true;
}

TEST_F(WindowRunTest, KeysAndClicksInTheWindowDriveTheMainMenu) {
  if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
  std::string found;
  if (RunCommand("command -v xdotool import", found) != 0) {
    GTEST_SKIP() << "xdotool or ImageMagick's import is missing";
  }
  const std::string format = "-r 6144 -c 1 -b 16 ";
  Sox("-n " + format + ShellQuote(Path("p3.wav").string()) + " synth 3 sine 1500-400 gain -6");
  Sox("-n " + format + ShellQuote(Path("p7.wav").string()) + " synth 3 sine 200-1800 gain -6");
  Sox("-n " + format + ShellQuote(Path("noise.wav").string()) + " synth 60 pinknoise gain -30");
  ASSERT_EQ(Sonotrace("--import-pattern=3 --from=" + ShellQuote(Path("p3.wav").string())).exit_code,
            0);
  ASSERT_EQ(Sonotrace("--import-pattern=7 --from=" + ShellQuote(Path("p7.wav").string())).exit_code,
            0);

  XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.Start(error, 800, 600)) << error;
  const std::string display = "DISPLAY=" + server.display() + " ";
  test_support::ChildProcess program;
  ASSERT_TRUE(program.Start(
      {SONOTRACE_BINARY, "--dir=" + directory_.path().string(), "--scale=1",
       "--input=" + Path("noise.wav").string(), "--output-wav=" + Path("out.wav").string()},
      test_support::EnvironmentWithDisplay(server.display()), Path("window.out"),
      Path("window.err")));
  const std::string id = server.FindWindow("sonotrace");
  ASSERT_FALSE(id.empty()) << "no window appeared";

  std::string out;
  auto key = [&](const std::string& name) {
    RunCommand(display + "xdotool windowfocus --sync " + id + " key " + name, out);
    std::this_thread::sleep_for(300ms);  // the menu takes one event per 76 ms block
  };
  auto click = [&](int x, int y) {
    RunCommand(display + "xdotool mousemove --window " + id + " " + std::to_string(x) + " " +
                   std::to_string(y) + " click 1",
               out);
    std::this_thread::sleep_for(300ms);
  };
  // Polls the window until `ready` holds for its picture.
  auto wait_for = [&](const std::function<bool(const std::string&)>& ready) {
    const auto end = std::chrono::steady_clock::now() + kWindowTimeout;
    while (std::chrono::steady_clock::now() < end) {
      const std::string rgb = WindowPicture(display, id);
      if (!rgb.empty() && ready(rgb)) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  };

  key("space");  // ends the voice test
  // The main screen: the focus on PLAY of row 0 (row 31, columns 15..18).
  ASSERT_TRUE(wait_for([](const std::string& rgb) { return Highlighted(rgb, 31, 15, 4); }));
  key("Right");
  EXPECT_TRUE(wait_for([](const std::string& rgb) { return Highlighted(rgb, 31, 20, 7); }));
  // A click on COMPARE of pattern 3 (row 33) moves the focus, a second one unmarks it: "No "
  // in grey, no white left in the cell but the highlight's.
  click(180, 335);
  EXPECT_TRUE(wait_for([](const std::string& rgb) { return Highlighted(rgb, 33, 20, 7); }));
  click(180, 335);
  key("Up");
  EXPECT_TRUE(wait_for([](const std::string& rgb) {
    bool grey = false;
    for (int y = 330; y < 340; ++y) {
      for (int x = 176; x < 200; ++x) grey = grey || RgbAt(rgb, x, y) == platform::kVgaPalette[7];
    }
    return grey && Highlighted(rgb, 32, 20, 7);
  }));
  // The COMPARE heading starts the comparison of pattern 7; Esc comes back to the main
  // screen with the heading focused; Esc, Enter leave.
  key("Up");
  key("Up");
  EXPECT_TRUE(wait_for([](const std::string& rgb) { return Highlighted(rgb, 29, 20, 7); }));
  key("Return");
  EXPECT_TRUE(wait_for([](const std::string& rgb) { return !Highlighted(rgb, 29, 20, 7); }));
  std::this_thread::sleep_for(1500ms);
  key("Escape");
  EXPECT_TRUE(wait_for([](const std::string& rgb) { return Highlighted(rgb, 29, 20, 7); }));
  key("Escape");
  key("Return");
  EXPECT_EQ(program.Wait(kWindowTimeout), std::optional<int>(0));
  const std::string log = ReadFile("listing.lst");
  EXPECT_NE(log.find("Start at"), std::string::npos);
  EXPECT_NE(log.find("Pattern-007"), std::string::npos);
  EXPECT_EQ(log.find("Pattern-003"), std::string::npos);
  EXPECT_NE(log.find("Finish at"), std::string::npos);
}

}  // namespace
}  // namespace sonotrace::test_support
