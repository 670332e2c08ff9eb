// The SDL window under a private Xvfb: it shows the renderer's frame pixel for pixel, and X
// key and mouse events reach the machine's input as BIOS key words and 640x480 positions.
#include "host/display/sdl_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/display/display_choice.h"
#include "host/display/headless_display.h"
#include "platform/bios/keyboard_buffer.h"
#include "platform/bios/video_bios.h"
#include "platform/devices/vga/full_frame_render.h"
#include "platform/devices/vga/render.h"
#include "platform/devices/vga/vga.h"
#include "support/run_command.h"
#include "support/test_machine.h"
#include "support/xvfb_server.h"

namespace sonotrace::host {
namespace {

using sonotrace::test_support::RunCommand;
using sonotrace::test_support::ShellQuote;
using sonotrace::test_support::XvfbServer;
using namespace std::chrono_literals;

// Opens real SDL windows on an X server shared by the suite and works on them from outside:
// xdotool sends keys and mouse moves, and import grabs the pixels. Input travels from X through
// SDL to Pump, which calls a HostInput: mostly the InputRecorder, in one test a whole test
// machine. A test first opens a window, then finds its X id, gives it the focus if it sends keys,
// and pumps until the input has come through. The DISPLAY variable and the server's keyboard
// layout outlive a single test, so a test that changes them must put them back.
struct MouseReport {
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t buttons = 0;
};

// Keeps the calls in the order they came, so a test can compare a whole key sequence, take the
// newest mouse state from the back of the list, or count quit requests.
class InputRecorder : public platform::HostInput {
 public:
  void KeyPressed(uint16_t bios_key) override { keys.push_back(bios_key); }
  void MouseState(uint16_t x, uint16_t y, uint16_t buttons) override {
    mouse.push_back({x, y, buttons});
  }
  void RequestQuit() override { ++quits; }

  std::vector<uint16_t> keys;
  std::vector<MouseReport> mouse;
  int quits = 0;
};

// A busy picture: the comparison screen's split and panning over a pattern, text in the
// status panel, and the pointer.
platform::Frame TestFrame() {
  std::vector<uint8_t> text_memory(0x8000);
  // The clock stands at zero, so nothing in the picture can depend on when the test runs.
  platform::Vga vga([] { return platform::MachineTime{0}; }, text_memory);
  platform::VideoBios bios(vga);
  bios.SetVideoMode(platform::VideoBios::kGraphicsMode);
  // Draws well past the 480 visible lines, because the start address set below begins the display
  // further down in video memory. At 80 bytes a row, 819 rows are the most that fit into 64 KB.
  for (uint16_t y = 0; y < 819; y += 3) {
    for (uint16_t x = 0; x < 640; x += 1 + y % 5) {
      bios.WritePixel(x, y, static_cast<uint8_t>((x / 7 + y) % 16));
    }
  }
  bios.WriteString(2, 3, 15, "Likeness 54 Threshold 37");
  // The split line is a ten-bit number spread over several registers. This sets its low eight
  // bits, and the write of zero to the maximum scan line register clears its top bit, which keeps
  // the split within the 480 lines.
  vga.crtc().Set(platform::VgaCrtc::kLineCompare, 0x50);
  vga.crtc().Set(platform::VgaCrtc::kMaxScanLine, 0x00);
  // The two halves make 0x2CB4, or 11444. At 80 bytes a row that is row 143, byte 4, so the upper
  // part starts 32 pixels into that row.
  vga.crtc().Set(platform::VgaCrtc::kStartAddressHigh, 0x2C);
  vga.crtc().Set(platform::VgaCrtc::kStartAddressLow, 0xB4);
  // This port takes an index and its value in turn, so the four writes must stay in order.
  // Register 0x13 pans by 5 pixels. The second index is register 0x10 with bit 5 added, which
  // turns the display back on after the first index left that bit clear; bit 5 in its value 0x21
  // keeps the part below the split from panning.
  vga.WritePort(platform::Vga::kAttributeIndexData, 0x13);
  vga.WritePort(platform::Vga::kAttributeIndexData, 5);
  vga.WritePort(platform::Vga::kAttributeIndexData, 0x30);
  vga.WritePort(platform::Vga::kAttributeIndexData, 0x21);
  platform::MousePointer pointer;
  pointer.visible = true;
  pointer.x = 300;
  pointer.y = 200;
  for (int row = 0; row < 16; ++row) {
    // Each row gets its own pair of masks, for example 0x0FFF and 0x0800 in row 4, so the pointer
    // has a slanted edge.
    pointer.masks[static_cast<std::size_t>(row)] = static_cast<uint16_t>(0xFFFF >> row);
    pointer.masks[static_cast<std::size_t>(16 + row)] = static_cast<uint16_t>(0x8000 >> row);
  }
  platform::VgaRenderer renderer;
  platform::Frame frame;
  renderer.Render(vga, pointer, frame);
  return frame;
}

// Owns the X server for all tests of the suite. A missing Xvfb skips the tests, while a server
// that fails to start makes each of them fail with the stored message.
class SdlWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!XvfbServer::Available()) return;
    server_ = std::make_unique<XvfbServer>();  // one server for the whole suite
    std::string error;
    if (!server_->Start(error)) {
      start_error_ = error;
      return;
    }
    // Must be set before the first window opens, since SDL picks its display when its video part
    // starts. Removing the Wayland variable keeps SDL from using the desktop session of the host
    // instead.
    setenv("DISPLAY", server_->display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    // The private X server has no session bus; without this, libdbus (which SDL loads)
    // tries to find one through X and leaks on the way.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  }
  static void TearDownTestSuite() { server_.reset(); }
  // The check for Xvfb comes first, because without it the server was never started and there is
  // no error text to show.
  void SetUp() override {
    if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(start_error_.empty()) << start_error_;
  }

  // Returns null after a failed open, having recorded the error without ending the test, so
  // callers must assert on the result before they use it.
  std::unique_ptr<SdlWindow> OpenWindow(int scale = SdlWindow::kDefaultScale) {
    std::string error;
    auto window = SdlWindow::Open(scale, error);
    EXPECT_TRUE(window) << error;
    return window;
  }
  // The X window's id, once it is mapped.
  std::string WindowId() {
    std::string id;
    // With --sync xdotool waits until a visible window matches, so the id is not asked for too
    // early. The pattern is anchored to match the exact title only.
    RunCommand("xdotool search --sync --onlyvisible --name '^sonotrace$' 2>/dev/null", id);
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    // If several windows match, only the first line is kept, since the id is pasted into later
    // commands.
    if (const std::size_t newline = id.find('\n'); newline != std::string::npos) {
      id.resize(newline);
    }
    return id;
  }
  // Pumps every 5 ms for the whole duration, even when the input has already arrived. This gives X
  // events time to come in and a held-back frame time to be shown.
  void PumpFor(SdlWindow& window, InputRecorder& input, std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
      window.Pump(input);
      std::this_thread::sleep_for(5ms);
    }
  }

  static inline std::unique_ptr<XvfbServer> server_;
  static inline std::string start_error_;
};

// The first pixel where the grabbed window (scale x scale blocks) differs from the frame,
// or -1.
long FirstMismatch(const std::string& rgb, const platform::Frame& frame, int scale) {
  const int width = platform::Frame::kWidth * scale;
  for (int y = 0; y < platform::Frame::kHeight * scale; ++y) {
    for (int x = 0; x < width; ++x) {
      // The data must hold three bytes for each window pixel, row after row without padding;
      // callers compare sizes or use a grab of known scale.
      const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
      const uint32_t grabbed = static_cast<uint32_t>(static_cast<uint8_t>(rgb[at])) << 16 |
                               static_cast<uint32_t>(static_cast<uint8_t>(rgb[at + 1])) << 8 |
                               static_cast<uint8_t>(rgb[at + 2]);
      // Dividing by the scale finds the frame pixel behind a block: at scale 2, window pixel
      // 201,101 belongs to 100,50. The grabbed value has a zero top byte, so the frame's pixels
      // need one too. The result packs both coordinates as y * width + x.
      if (grabbed != frame.at(x / scale, y / scale)) return static_cast<long>(y) * width + x;
    }
  }
  return -1;
}

TEST_F(SdlWindowTest, ShowsTheSameFrameAsTheHeadlessDisplay) {
  const platform::Frame frame = TestFrame();
  HeadlessDisplay headless;
  headless.Present(frame);
  auto window = OpenWindow();
  ASSERT_TRUE(window);
  InputRecorder input;
  // Presents the frame as the headless display kept it, so both displays are held to the same
  // pixels.
  window->Present(headless.last_frame());
  const std::string id = WindowId();
  ASSERT_FALSE(id.empty());
  // Lets the window's drawing reach the X server before the grab.
  PumpFor(*window, input, 100ms);

  const int scale = window->scale();
  const std::size_t expected_bytes = static_cast<std::size_t>(platform::Frame::kWidth * scale) *
                                     platform::Frame::kHeight * scale * 3;
  std::string rgb;
  ASSERT_EQ(RunCommand("import -window " + id + " -depth 8 rgb:- 2>/dev/null", rgb), 0);
  // Must hold before FirstMismatch, which indexes the data without looking at its length.
  ASSERT_EQ(rgb.size(), expected_bytes);
  const long mismatch = FirstMismatch(rgb, headless.last_frame(), scale);
  EXPECT_EQ(mismatch, -1) << "window pixel " << mismatch % (640 * scale) << ","
                          << mismatch / (640 * scale);
}

TEST_F(SdlWindowTest, AFrameTooSoonIsHeldBackAndShownByALaterPump) {
  auto window = OpenWindow(1);
  ASSERT_TRUE(window);
  InputRecorder input;
  platform::Frame white;
  std::fill(white.pixels.begin(), white.pixels.end(), 0xFFFFFFu);
  const platform::Frame black;
  // The first frame goes out at once and starts the waiting time for the next one.
  window->Present(black);
  window->Present(white);  // within 1/60 s: held back
  const std::string id = WindowId();
  ASSERT_FALSE(id.empty());
  std::string rgb;
  // Nothing has pumped the window yet, so the grab must still show black, however long the search
  // for the window took.
  ASSERT_EQ(RunCommand("import -window " + id + " -depth 8 rgb:- 2>/dev/null", rgb), 0);
  EXPECT_EQ(FirstMismatch(rgb, black, 1), -1);
  // 50 ms is about three periods of 1/60 s, enough for a pump to find the held frame due.
  PumpFor(*window, input, 50ms);
  ASSERT_EQ(RunCommand("import -window " + id + " -depth 8 rgb:- 2>/dev/null", rgb), 0);
  EXPECT_EQ(FirstMismatch(rgb, white, 1), -1);
}

// The renderer updates one frame in place and names the rows it wrote; the window copies
// only rows whose names changed. After a run of such frames (a write, a scroll of the upper
// part, the pointer moved), some of them held back, the window shows the last one exactly.
TEST_F(SdlWindowTest, FramesUpdatedInPlaceReachTheWindowRowByRow) {
  auto window = OpenWindow(1);
  ASSERT_TRUE(window);
  InputRecorder input;
  std::vector<uint8_t> text_memory(0x8000);
  platform::Vga vga([] { return platform::MachineTime{0}; }, text_memory);
  platform::VideoBios bios(vga);
  bios.SetVideoMode(platform::VideoBios::kGraphicsMode);
  for (uint16_t x = 0; x < 640; ++x) bios.WritePixel(x, static_cast<uint16_t>(x % 480), 14);
  vga.crtc().Set(platform::VgaCrtc::kLineCompare, 200);
  platform::MousePointer pointer;
  pointer.visible = true;
  pointer.masks[16] = 0xFFFF;
  platform::VgaRenderer renderer;
  platform::Frame frame;
  const std::string id = WindowId();
  ASSERT_FALSE(id.empty());
  for (int step = 0; step < 12; ++step) {
    bios.WritePixel(static_cast<uint16_t>(7 * step), static_cast<uint16_t>(300 + step), 12);
    vga.crtc().Set(platform::VgaCrtc::kStartAddressLow, static_cast<uint8_t>(step));
    pointer.x = static_cast<uint16_t>(40 * step);
    pointer.y = static_cast<uint16_t>(35 * step);
    renderer.Render(vga, pointer, frame);
    window->Present(frame);
    if (step % 3 == 0) PumpFor(*window, input, 20ms);
  }
  PumpFor(*window, input, 50ms);
  platform::Frame full;
  platform::RenderFullFrame(vga, pointer, full);
  std::string rgb;
  ASSERT_EQ(RunCommand("import -window " + id + " -depth 8 rgb:- 2>/dev/null", rgb), 0);
  const long mismatch = FirstMismatch(rgb, full, 1);
  EXPECT_EQ(mismatch, -1) << "window pixel " << mismatch % 640 << "," << mismatch / 640;
}

TEST_F(SdlWindowTest, XKeyEventsBecomeBiosKeyWords) {
  auto window = OpenWindow();
  ASSERT_TRUE(window);
  InputRecorder input;
  const std::string id = WindowId();
  ASSERT_FALSE(id.empty());
  std::string out;
  // xdotool types into whichever window has the focus, so the keys would be lost without this.
  ASSERT_EQ(RunCommand("xdotool windowfocus --sync " + id, out), 0);
  PumpFor(*window, input, 50ms);

  // clang-format off
  const std::vector<std::pair<std::string, uint16_t>> keys = {
      {"a", 0x1E61}, {"shift+a", 0x1E41}, {"1", 0x0231}, {"shift+1", 0x0221},
      {"space", 0x3920}, {"slash", 0x352F}, {"shift+period", 0x343E},
      {"bracketleft", 0x1A5B}, {"Escape", 0x011B}, {"Return", 0x1C0D},
      {"BackSpace", 0x0E08}, {"F1", 0x3B00}, {"F5", 0x3F00}, {"F6", 0x4000},
      {"F10", 0x4400}, {"Up", 0x4800}, {"Down", 0x5000}, {"Left", 0x4B00},
      {"Right", 0x4D00}, {"Prior", 0x4900}, {"Next", 0x5100}, {"Home", 0x4700},
      {"End", 0x4F00}, {"ctrl+c", 0x2E03},
  };
  // clang-format on
  std::string command = "xdotool key --delay 5";
  // The command and the expected words grow in the same loop and so keep the same order. Shift and
  // Ctrl give no word of their own, which leaves one word for each entry.
  std::vector<uint16_t> expected;
  for (const auto& [name, word] : keys) {
    command += " " + name;
    expected.push_back(word);
  }
  ASSERT_EQ(RunCommand(command, out), 0);
  const auto end = std::chrono::steady_clock::now() + 3s;
  // Ends as soon as enough words have come, or after 3 seconds, so a lost key shows up as a
  // difference in the lists instead of a hang.
  while (input.keys.size() < expected.size() && std::chrono::steady_clock::now() < end) {
    PumpFor(*window, input, 10ms);
  }
  EXPECT_EQ(input.keys, expected);
}

TEST_F(SdlWindowTest, CharactersAreTypedAsTheHostLayoutShowsThemOrByUsPosition) {
  // A German layout swaps the keys of Y and Z. X keycode 29 is the key at the US "y"
  // position, keycode 52 the one at "z"; 47 is the US ";" key, which types "ö" there (a
  // character code page 866 lacks: no word).
  auto window = OpenWindow();
  ASSERT_TRUE(window);
  InputRecorder input;
  const std::string id = WindowId();
  ASSERT_FALSE(id.empty());
  std::string out;
  const std::string setxkbmap = "setxkbmap -display " + ShellQuote(server_->display());
  // The destructor also runs when an assertion leaves the test early. The layout belongs to the
  // shared server, so it would otherwise stay German or Russian for later tests.
  struct UsLayoutAgain {  // for the tests after this one, whatever happens here
    std::string command;
    ~UsLayoutAgain() {
      std::string ignored;
      RunCommand(command + " us", ignored);
    }
  } us_again{setxkbmap};
  ASSERT_EQ(RunCommand(setxkbmap + " de", out), 0) << out;
  ASSERT_EQ(RunCommand("xdotool windowfocus --sync " + id, out), 0);
  PumpFor(*window, input, 50ms);
  // Sends the keys and waits until count words have arrived or 3 seconds have passed. The last 50
  // ms catch surplus words, which would otherwise slip into the next call unseen.
  const auto type = [&](const std::string& keys, std::size_t count) {
    input.keys.clear();
    ASSERT_EQ(RunCommand("xdotool key --delay 5 " + keys, out), 0);
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (input.keys.size() < count && std::chrono::steady_clock::now() < end) {
      PumpFor(*window, input, 10ms);
    }
    PumpFor(*window, input, 50ms);
  };
  // The layout's characters with the scan code of the key that typed them; keys without a
  // character stay key words.
  type("29 52 47 shift+29 F9 Return BackSpace Left", 7);
  // Eight presses give seven words, as keycode 47 adds none. The first, 0x157A, joins scan code
  // 0x15 of the US "y" key with the "z" that the German layout types there.
  EXPECT_EQ(input.keys,
            (std::vector<uint16_t>{0x157A, 0x2C79, 0x155A, 0x4300, 0x1C0D, 0x0E08, 0x4B00}));
  // By US position, as the remark editor's Cyrillic input wants them.
  window->SetUsKeyPositions(true);
  // Now keycode 47 gives 0x273B, the US semicolon, so five presses make five words, and keycode 29
  // is "y" again. F9 is the same in both modes.
  type("29 52 47 shift+29 F9", 5);
  EXPECT_EQ(input.keys, (std::vector<uint16_t>{0x1579, 0x2C7A, 0x273B, 0x1559, 0x4300}));
  // Text input must be back on, or the Russian letters below would arrive as US characters.
  window->SetUsKeyPositions(false);
  // A Russian layout's letters arrive in code page 866: "ж" on the US ";" key, "Я" on
  // Shift and the US "z" key.
  ASSERT_EQ(RunCommand(setxkbmap + " ru", out), 0);
  type("47 shift+52", 2);
  EXPECT_EQ(input.keys, (std::vector<uint16_t>{0x27A6, 0x2C9F}));
}

TEST_F(SdlWindowTest, XKeyEventsReachTheBiosKeyboardRing) {
  // The whole way: X event, SDL, the window's Pump, the machine's keyboard and its interrupt,
  // the ring at 0040:001E that the program peeks at.
  auto window = OpenWindow();
  ASSERT_TRUE(window);
  sonotrace::test_support::TestMachine pc;
  const std::string id = WindowId();
  ASSERT_FALSE(id.empty());
  std::string out;
  ASSERT_EQ(RunCommand("xdotool windowfocus --sync " + id, out), 0);
  window->Pump(pc.machine());
  ASSERT_EQ(RunCommand("xdotool key --delay 5 a shift+a F6 Escape Up Next Return", out), 0);
  const std::vector<uint16_t> expected = {0x1E61, 0x1E41, 0x4000, 0x011B, 0x4800, 0x5100, 0x1C0D};
  // Reads the ring straight from the machine's memory, in the place of a program.
  platform::KeyboardBuffer ring(pc->memory());
  const auto end = std::chrono::steady_clock::now() + 3s;
  while (ring.size() < static_cast<int>(expected.size()) &&
         std::chrono::steady_clock::now() < end) {
    window->Pump(pc.machine());
    // Pump only hands the keys to the machine. Its keyboard interrupt needs machine time to move
    // them into the ring, so each round also runs 10 ms of it.
    pc.RunFor(10'000 * platform::kNanosPerMicrosecond);
    std::this_thread::sleep_for(5ms);
  }
  std::vector<uint16_t> keys;
  while (const auto key = ring.Pop()) keys.push_back(*key);
  EXPECT_EQ(keys, expected);
}

TEST_F(SdlWindowTest, MouseReachesTheMachineIn640x480Coordinates) {
  auto window = OpenWindow();
  ASSERT_TRUE(window);
  InputRecorder input;
  const std::string id = WindowId();
  ASSERT_FALSE(id.empty());
  std::string out;
  // The default scale is 2, so the odd position 201,101 also checks the rounding: it must come out
  // as 100,50.
  ASSERT_EQ(RunCommand("xdotool mousemove --window " + id + " --sync 201 101", out), 0);
  PumpFor(*window, input, 100ms);
  ASSERT_FALSE(input.mouse.empty());
  EXPECT_EQ(input.mouse.back().x, 100);
  EXPECT_EQ(input.mouse.back().y, 50);
  EXPECT_EQ(input.mouse.back().buttons, 0);

  ASSERT_EQ(RunCommand("xdotool mousedown 1", out), 0);
  PumpFor(*window, input, 100ms);
  EXPECT_EQ(input.mouse.back().buttons, 1);
  // X button 3 is the right one and sets bit 1, so the value is 2. Button 1 is released first; if
  // it were still held, the value would be 3.
  ASSERT_EQ(RunCommand("xdotool mouseup 1 mousedown 3", out), 0);
  PumpFor(*window, input, 100ms);
  EXPECT_EQ(input.mouse.back().buttons, 2);
  // 1279,959 is the last pixel of the doubled window and must land on 639,479, still inside the
  // picture.
  ASSERT_EQ(RunCommand("xdotool mouseup 3 mousemove --window " + id + " 1279 959", out), 0);
  PumpFor(*window, input, 100ms);
  EXPECT_EQ(input.mouse.back().x, 639);
  EXPECT_EQ(input.mouse.back().y, 479);
  EXPECT_EQ(input.mouse.back().buttons, 0);
}

TEST_F(SdlWindowTest, ClosingTheWindowIsAQuitRequest) {
  auto window = OpenWindow();
  ASSERT_TRUE(window);
  InputRecorder input;
  // The event goes straight into SDL's queue, without X, so a single Pump is enough to find it.
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&event);
  window->Pump(input);
  EXPECT_EQ(input.quits, 1);
}

TEST(ScaleToFit, TheLargestScaleUpToTheRequestedOneThatFitsTheDisplay) {
  struct Case {
    int requested, width, height, scale;
  };
  for (const Case& c :
       {Case{2, 1024, 768, 1}, Case{2, 1280, 960, 2}, Case{2, 1280, 959, 1}, Case{8, 1920, 1080, 2},
        Case{3, 3840, 2160, 3}, Case{1, 320, 200, 1}, Case{4, 640, 2000, 1}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(ScaleToFit(c.requested, c.width, c.height), c.scale);
  }
}

TEST_F(SdlWindowTest, DisplayChoiceTakesTheWindowOnlyWhenThereIsADisplay) {
  DisplayChoice windowed = ChooseDisplay(false, 2);
  EXPECT_FALSE(windowed.headless) << windowed.reason;
  EXPECT_NE(dynamic_cast<SdlWindow*>(windowed.display.get()), nullptr);
  // Closes the window before the next display is chosen.
  windowed.display.reset();

  DisplayChoice asked = ChooseDisplay(true, 2);
  EXPECT_TRUE(asked.headless);
  EXPECT_NE(dynamic_cast<HeadlessDisplay*>(asked.display.get()), nullptr);

  // Copies the text, because the pointer from getenv may not outlive the unsetenv below.
  const std::string display = std::getenv("DISPLAY");
  unsetenv("DISPLAY");
  DisplayChoice none = ChooseDisplay(false, 2);
  // Put back right after the call, since later tests open their windows through this variable.
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_TRUE(none.headless);
  EXPECT_NE(none.reason.find("DISPLAY"), std::string::npos);
}

}  // namespace
}  // namespace sonotrace::host
