// The screenshot file: its layout byte by byte, read back by an independent image library,
// and equal to the rendered screen for both layouts, also after the diagrams have scrolled
// past the jumps between the copies of the strip.
#include "screens/screenshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/assembled_pc.h"
#include "platform/devices/vga/palette.h"
#include "screen_fixture.h"
#include "screens/coincidence_recorder.h"
#include "screens/comparison_screen.h"
#include "screens/diagrams.h"
#include "screens/exits.h"
#include "support/run_command.h"
#include "support/test_machine.h"
#include "ui/graphics_screen.h"
#include "ui/pixels.h"
#include "ui/text.h"

namespace sonotrace {
namespace {

// Puts known content on the 640x480 screen, lets SaveScreenshot write sonotrac.bmp into the DOS
// directory, and checks the result in two ways: raw bytes against a header built here, and pixels
// decoded by PIL against the screen. One fixture draws a few pixels and a text for the main
// layout; the other builds a complete PC and compares with its rendered frame. A file that cannot
// be opened reads as an empty vector, so size checks must come before indexing.
std::vector<uint8_t> Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Le32(const std::vector<uint8_t>& b, std::size_t at) {
  // Bytes are promoted to int before the shift, so a top byte of 0x80 or more would reach the sign
  // bit; the cast keeps that shift unsigned.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t Le16(const std::vector<uint8_t>& b, std::size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// What the image library makes of the file: its size, mode and palette, and the colour
// index of every pixel, top row first.
struct Decoded {
  int width = 0;
  int height = 0;
  std::string mode;
  std::vector<int> palette;
  std::vector<uint8_t> indexes;
};

// Runs a Python script that leaves its results in two side files next to the picture. Width stays
// 0 when PIL is not found or the script exits with an error, so callers look at the width before
// using the rest.
Decoded DecodeWithPil(const std::filesystem::path& bmp) {
  Decoded decoded;
  if (test_support::FindPython("PIL").empty()) return decoded;
  const std::filesystem::path out = bmp.string() + ".txt";
  const std::filesystem::path raw = bmp.string() + ".raw";
  // The 48 palette numbers are 16 colours of red, green and blue. PIL opens pictures lazily, so
  // load() forces the pixels to be decoded.
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "im.load()\n"
      "with open(sys.argv[2], 'w') as f:\n"
      "    f.write('%d %d %s\\n' % (im.size[0], im.size[1], im.mode))\n"
      "    f.write(' '.join(map(str, im.getpalette()[:48])) + '\\n')\n"
      "open(sys.argv[3], 'wb').write(im.tobytes())\n";
  const std::filesystem::path script_path = bmp.string() + ".py";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python starts.
  std::ofstream(script_path) << script;
  const std::string command = test_support::FindPython("PIL") + " " + script_path.string() + " " +
                              bmp.string() + " " + out.string() + " " + raw.string();
  if (std::system(command.c_str()) != 0) return decoded;
  std::ifstream text(out);
  text >> decoded.width >> decoded.height >> decoded.mode;
  for (int value; text >> value;) decoded.palette.push_back(value);
  decoded.indexes = Slurp(raw);
  return decoded;
}

// The file's 118 leading bytes as the bitmap format lays them out for this picture.
std::vector<uint8_t> ExpectedTemplate() {
  std::vector<uint8_t> b;
  auto u16 = [&](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  b.push_back('B');
  b.push_back('M');
  for (uint32_t v : {153'718u}) u32(v);
  u16(0);
  u16(0);
  // Pixels start at 118, after 14 bytes of file header, 40 of info header and 16 palette entries
  // of 4 bytes. The positive height means that rows are stored bottom line first.
  for (uint32_t v : {118u, 40u, 640u, 480u}) u32(v);
  u16(1);
  u16(4);
  // 640 pixels at 4 bits make 320 bytes, a multiple of four, so rows need no padding; 480 rows
  // give 153600, and the 118 leading bytes bring the file to 153718.
  for (uint32_t v : {0u, 153'600u, 3'780u, 3'780u, 0u, 0u}) u32(v);
  for (uint32_t rgb : platform::kVgaPalette) {
    b.push_back(static_cast<uint8_t>(rgb));
    b.push_back(static_cast<uint8_t>(rgb >> 8));
    b.push_back(static_cast<uint8_t>(rgb >> 16));
    b.push_back(0);
  }
  return b;
}

class MainScreenshotTest : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    EnterGraphicsScreen(program);
    PutPixel(program, 0, 0, 9);
    PutPixel(program, 1, 0, 0);
    WriteText(program, 3, 10, kColourYellow, "main screen");
    for (uint16_t x = 0; x < 640; ++x) PutPixel(program, x, 479, static_cast<uint8_t>(x % 16));
  }
  std::filesystem::path File() { return pc.directory() / "sonotrac.bmp"; }
};

TEST_F(MainScreenshotTest, FileHasTheBitmapLayout) {
  SaveScreenshot(program, ScreenshotLayout::kMainScreen);
  const std::vector<uint8_t> bytes = Slurp(File());
  ASSERT_EQ(bytes.size(), 153'718u);
  const std::vector<uint8_t> expected = ExpectedTemplate();
  // std::equal takes its length from expected alone, so the size assertion before it keeps it from
  // reading past the end of the file's bytes.
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));
  EXPECT_EQ(Le32(bytes, 2), bytes.size());
  EXPECT_EQ(Le16(bytes, 28), 4) << "bits per pixel";
  // The last row of the file is the top line: colour 9 then 0 make 0x90.
  EXPECT_EQ(bytes[118 + 479 * 320], 0x90);
  // The first row is the bottom line, colours 0..15 repeating, left pixel high.
  EXPECT_EQ(bytes[118], 0x01);
  EXPECT_EQ(bytes[118 + 7], 0xEF);
  EXPECT_EQ(pc.files().OpenHandleCount(), 0u);
}

TEST_F(MainScreenshotTest, ImageLibraryReadsThePictureWithTheMessageInIt) {
  SaveScreenshot(program, ScreenshotLayout::kMainScreen);
  EXPECT_EQ(TextAt(45, 50, 22), std::string(22, ' ')) << "the message is gone afterwards";
  const Decoded image = DecodeWithPil(File());
  if (image.width == 0) GTEST_SKIP() << "python3 with PIL is not installed";
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 480);
  EXPECT_EQ(image.mode, "P");
  std::vector<int> palette;
  for (uint32_t rgb : platform::kVgaPalette) {
    for (int shift : {16, 8, 0}) palette.push_back(static_cast<int>(rgb >> shift & 0xFF));
  }
  EXPECT_EQ(image.palette, palette);
  ASSERT_EQ(image.indexes.size(), 640u * 480u);
  // Now write the message as it stood while the pixels were read, and compare everything.
  WriteText(program, 45, 50, kColourWhite, "Screenshot is SAVING..");
  for (uint32_t y = 0; y < 480; ++y) {
    for (uint32_t x = 0; x < 640; ++x) {
      ASSERT_EQ(image.indexes[y * 640 + x], Pixel(x, y)) << x << "," << y;
    }
  }
}

// An appended picture would double the size, and old content left in place would keep 0x90 in the
// top-left byte instead of 0xC0, colours 12 and 0.
TEST_F(MainScreenshotTest, SecondSaveReplacesTheFirst) {
  SaveScreenshot(program, ScreenshotLayout::kMainScreen);
  PutPixel(program, 0, 0, 12);
  SaveScreenshot(program, ScreenshotLayout::kMainScreen);
  const std::vector<uint8_t> bytes = Slurp(File());
  ASSERT_EQ(bytes.size(), 153'718u);
  EXPECT_EQ(bytes[118 + 479 * 320], 0xC0);
}

TEST_F(MainScreenshotTest, EveryFileFailureEndsThroughTheFileErrorExit) {
  // Each fault names an operation, which call of it is hit, and whether that call falls short. The
  // template is write 1 and each row is one more write, so 480 rows end at write 481, and write
  // 300 lies among the rows.
  const struct {
    platform::DosFault fault;
    const char* what;
  } cases[] = {
      {{platform::DosOperation::kCreate, 1, false}, "create"},
      {{platform::DosOperation::kWrite, 1, false}, "template write"},
      {{platform::DosOperation::kWrite, 1, true}, "short template write"},
      {{platform::DosOperation::kWrite, 300, false}, "row write"},
      {{platform::DosOperation::kWrite, 481, true}, "short last row"},
      {{platform::DosOperation::kClose, 1, false}, "close"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::ScreenTestPc fresh;
    Program run(fresh);
    InstallExitRoutines(run);
    InstallCoincidenceRecorder(run);
    EnterGraphicsScreen(run);
    fresh.RequestQuit();  // the exit's wait for a key ends at once
    platform::DosFault fault = c.fault;
    fresh.files().InjectFault(fault);
    bool ended = false;
    try {
      SaveScreenshot(run, ScreenshotLayout::kMainScreen);
    } catch (const platform::ProgramTermination& end) {
      ended = true;
      EXPECT_EQ(end.exit_code, 0);
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(fresh.bios().mode(), 0x03) << "the message is on the text screen";
    std::string message;
    for (int i = 0; i < 55; ++i) {
      // Each text cell is a character byte and an attribute byte, so doubling the cell number
      // steps over the attributes. Row 12, column 12 is cell 972, at 0xB8000 + 1944.
      message.push_back(static_cast<char>(fresh.ReadByte(0xB8000 + 2 * (12 * 80 + 12 + i))));
    }
    EXPECT_EQ(message, "*** File I/O Error - Disk full or Write-Protected ! ***");
  }
}

// The comparison screen on the assembled PC, as the host shows it.
class ComparisonScreenshotTest : public ::testing::Test {
 protected:
  ComparisonScreenshotTest() {
    config_.machine = test_support::TestMachineConfig();
    config_.machine.dos_directory = directory_.path();
    pc_ = std::make_unique<platform::AssembledPc>(config_);
    program_ = std::make_unique<Program>(pc_->machine());
    InstallExitRoutines(*program_);
    InstallCoincidenceRecorder(*program_);
  }
  // Maps each colour back to the first palette entry equal to it. A colour outside the palette
  // yields 16, which no 4-bit pixel of the file can equal, so it shows as a mismatch.
  std::vector<uint8_t> RenderedIndexes() {
    platform::Frame frame;
    pc_->Render(frame);
    std::vector<uint8_t> indexes;
    for (uint32_t rgb : frame.pixels) {
      int index = 0;
      while (index < 16 && platform::kVgaPalette[index] != rgb) ++index;
      indexes.push_back(static_cast<uint8_t>(index));
    }
    return indexes;
  }

  // Members are destroyed in reverse order: the Program goes before the PC whose machine it was
  // built on, and the directory with the DOS files goes last.
  test_support::TempDirectory directory_;
  platform::AssembledPcConfig config_;
  std::unique_ptr<platform::AssembledPc> pc_;
  std::unique_ptr<Program> program_;
};

TEST_F(ComparisonScreenshotTest, FileEqualsTheShownPictureAcrossTheJumps) {
  if (test_support::FindPython("PIL").empty()) GTEST_SKIP() << "python3 with PIL is not installed";
  Program& program = *program_;
  program.hardware.mmx_present = 1;
  program.settings.compare_count = 12;
  for (uint8_t k = 0; k < 12; ++k) program.settings.compare_numbers[k] = k + 1;
  program.comparison.coincidence_counts[4] = 3;
  EnterGraphicsScreen(program);
  SetUpComparisonScreen(program);
  ASSERT_FALSE(pc_->machine().mouse_pointer().visible);
  int saved = 0;
  for (int turn = 0; turn <= 1283; ++turn) {
    if (turn > 0) {
      for (int k = 0; k < 12; ++k) {
        // Gives each slot its own curve within 0..54: on turn 5, slot 2 gets (5 * 3 + 10) % 55 =
        // 25. The differing rates keep the twelve diagrams distinguishable.
        program.comparison.slot_levels[k].likeness =
            static_cast<uint8_t>((turn * (k + 1) + 5 * k) % 55);
      }
      AdvanceDiagrams(program);
    }
    if (turn != 0 && turn != 5 && turn != 640 && turn != 643 && turn != 1280 && turn != 1283) {
      continue;
    }
    SCOPED_TRACE(::testing::Message()
                 << "turn " << turn << ", ScrollPosition " << program.comparison.scroll_position);
    SaveScreenshot(program, ScreenshotLayout::kComparisonScreen);
    const Decoded image = DecodeWithPil(directory_.path() / "sonotrac.bmp");
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    EXPECT_EQ(image.indexes, RenderedIndexes());
    ++saved;
  }
  // Guards the turn list above: a listed turn beyond the loop's end would otherwise drop its
  // picture unnoticed.
  EXPECT_EQ(saved, 6);
}

}  // namespace
}  // namespace sonotrace
