// PNG files of frames, read back by an independent decoder (python3 PIL).
#include "host/display/png_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/devices/vga/palette.h"
#include "support/program_run.h"
#include "support/run_command.h"

namespace sonotrace::host {
namespace {

using platform::Frame;
using sonotrace::test_support::FindPythonWithPil;
using sonotrace::test_support::RunCommand;
using sonotrace::test_support::ShellQuote;

constexpr uint8_t kColourTypeRgb = 2;
constexpr uint8_t kColourTypePalette = 3;

Frame FrameOf(const std::function<uint32_t(int x, int y)>& colour) {
  Frame frame;
  for (int y = 0; y < Frame::kHeight; ++y) {
    for (int x = 0; x < Frame::kWidth; ++x) {
      frame.pixels[static_cast<std::size_t>(y * Frame::kWidth + x)] = colour(x, y);
    }
  }
  return frame;
}

// A reviewed picture of the program's comparison screen, in the display's colours.
Frame ComparisonScreen() {
  std::vector<uint8_t> indexes;
  EXPECT_TRUE(sonotrace::test_support::ReadIndexedImage(
      std::filesystem::path(SONOTRACE_SOURCE_DIR) / "tests/fixtures/e2e/comparison_turn_700.png",
      indexes));
  if (indexes.size() != static_cast<std::size_t>(Frame::kWidth * Frame::kHeight)) return Frame{};
  return FrameOf([&](int x, int y) {
    return platform::kVgaPalette[indexes[static_cast<std::size_t>(y * Frame::kWidth + x)] & 15];
  });
}

struct PngCase {
  const char* name;
  Frame frame;
  uint8_t colour_type;
  uint8_t bit_depth;
};

std::vector<PngCase> Cases() {
  return {
      // Every pixel distinct in all three channels across rows and columns, so swapped
      // channels, a shifted row or a wrong filter show.
      {"gradient", FrameOf([](int x, int y) {
         return static_cast<uint32_t>((x * 3) & 0xFF) << 16 | static_cast<uint32_t>(y & 0xFF) << 8 |
                static_cast<uint32_t>((x + y * 7) & 0xFF);
       }),
       kColourTypeRgb, 8},
      // 257 colours: one too many for a palette.
      {"257 colours", FrameOf([](int x, int y) {
         const uint32_t index = static_cast<uint32_t>((x + y) % 257);
         return index < 256 ? index * 0x010101 : 0x00FF01u;
       }),
       kColourTypeRgb, 8},
      // 256 colours in a palette, each index once in every row at a shifting place; the top
      // byte of a pixel is not part of its colour.
      {"256 colours", FrameOf([](int x, int y) {
         const uint32_t index = static_cast<uint32_t>((x + y * 5) & 0xFF);
         return (x & 1 ? 0xFF000000u : 0u) | index << 16 | (255 - index) << 8 | index * 7 % 256;
       }),
       kColourTypePalette, 8},
      // The display's 16 colours in small checks: 4-bit pixels, two to a byte.
      {"16 colours",
       FrameOf([](int x, int y) { return platform::kVgaPalette[(x / 3 + y / 2) % 16]; }),
       kColourTypePalette, 4},
      {"comparison screen", ComparisonScreen(), kColourTypePalette, 4},
  };
}

TEST(PngWriter, PilReadsBackEveryPixelAndTheFileTakesThePaletteWhereItFits) {
  const std::string python = FindPythonWithPil();
  ASSERT_FALSE(python.empty()) << "python3 with PIL is needed (tools/setup.sh installs it)";
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("sonotrace_png_" + std::to_string(::getpid()) + ".png");
  const std::string script =
      "import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); "
      "assert im.size == (640, 480), im.size; "
      "sys.stdout.buffer.write(im.convert('RGB').tobytes())";
  for (const PngCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WritePng(c.frame, path.string()));
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    // IHDR: bit depth and colour type follow the signature, the chunk head and the size.
    ASSERT_GT(file.size(), 26u);
    EXPECT_EQ(file[24], c.bit_depth);
    EXPECT_EQ(file[25], c.colour_type);
    // Compressed: well under the 4-bit, 8-bit or 24-bit pixels it holds.
    EXPECT_LT(file.size(),
              640u * 480u * c.bit_depth * (c.colour_type == kColourTypeRgb ? 3 : 1) / 8 / 2);

    std::string rgb;
    ASSERT_EQ(RunCommand(python + " -c " + ShellQuote(script) + " " + path.string(), rgb), 0);
    ASSERT_EQ(rgb.size(), 640u * 480u * 3u);
    int differing = 0;
    for (int y = 0; y < Frame::kHeight; ++y) {
      for (int x = 0; x < Frame::kWidth; ++x) {
        const std::size_t at = static_cast<std::size_t>(y * 640 + x) * 3;
        const uint32_t read = static_cast<uint32_t>(static_cast<uint8_t>(rgb[at])) << 16 |
                              static_cast<uint32_t>(static_cast<uint8_t>(rgb[at + 1])) << 8 |
                              static_cast<uint8_t>(rgb[at + 2]);
        if (read != (c.frame.at(x, y) & 0xFFFFFF) && differing++ == 0) {
          ADD_FAILURE() << "first differing pixel at " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(differing, 0);
  }
  std::filesystem::remove(path);
}

TEST(PngWriter, UnwritablePathFails) {
  EXPECT_FALSE(WritePng(Frame{}, "/nonexistent-dir/x.png"));
  EXPECT_FALSE(WritePng(Frame{}, "/dev/full"));
}

}  // namespace
}  // namespace sonotrace::host
