// PNG files of frames, read back by an independent decoder (python3 PIL).
#include "host/png_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/run_command.h"

namespace sonotrace::host {
namespace {

using sonotrace::testing::FindPythonWithPil;
using sonotrace::testing::RunCommand;
using sonotrace::testing::ShellQuote;

TEST(PngWriter, PilReadsBackEveryPixel) {
  const std::string python = FindPythonWithPil();
  ASSERT_FALSE(python.empty()) << "python3 with PIL is needed (tools/setup.sh installs it)";
  // Every pixel distinct in all three channels across rows and columns, so swapped
  // channels, a shifted row or a wrong filter byte show.
  platform::Frame frame;
  for (int y = 0; y < platform::Frame::kHeight; ++y) {
    for (int x = 0; x < platform::Frame::kWidth; ++x) {
      frame.pixels[static_cast<std::size_t>(y * platform::Frame::kWidth + x)] =
          static_cast<uint32_t>((x * 3) & 0xFF) << 16 | static_cast<uint32_t>(y & 0xFF) << 8 |
          static_cast<uint32_t>((x + y * 7) & 0xFF);
    }
  }
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("sonotrace_png_" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(WritePng(frame, path.string()));

  std::string rgb;
  const std::string script =
      "import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); "
      "assert im.size == (640, 480) and im.mode == 'RGB', (im.size, im.mode); "
      "sys.stdout.buffer.write(im.tobytes())";
  ASSERT_EQ(RunCommand(python + " -c " + ShellQuote(script) + " " + path.string(), rgb), 0);
  std::filesystem::remove(path);
  ASSERT_EQ(rgb.size(), 640u * 480u * 3u);
  for (int y = 0; y < platform::Frame::kHeight; ++y) {
    for (int x = 0; x < platform::Frame::kWidth; ++x) {
      const std::size_t at = static_cast<std::size_t>(y * 640 + x) * 3;
      const uint32_t read = static_cast<uint32_t>(static_cast<uint8_t>(rgb[at])) << 16 |
                            static_cast<uint32_t>(static_cast<uint8_t>(rgb[at + 1])) << 8 |
                            static_cast<uint8_t>(rgb[at + 2]);
      ASSERT_EQ(read, frame.at(x, y)) << x << "," << y;
    }
  }
}

TEST(PngWriter, UnwritablePathFails) {
  EXPECT_FALSE(WritePng(platform::Frame{}, "/nonexistent-dir/x.png"));
}

}  // namespace
}  // namespace sonotrace::host
