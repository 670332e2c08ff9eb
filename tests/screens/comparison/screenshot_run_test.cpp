// F6 during a comparison: "sonotrac.bmp", read back by PIL, holds the picture the screen
// shows at that moment, before the strip copies jump (turn 100), in the second copy after
// the first jump (turn 700, past turn 640) and in the first copy again after the jump back
// (turn 1300, past turn 1280). At each of these turns the display start is panned by four
// pixels, so the panned diagram lines are compared too.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "screens/comparison/comparison_fixture.h"
#include "platform/devices/vga/palette.h"
#include "support/run_command.h"

namespace sonotrace::test_support {
namespace {

struct BmpFacts {
  std::string size_mode_bits;  // "640 480 P 4"
  std::vector<int> palette;    // red, green, blue of the 16 entries
};

// What PIL makes of the file, and the bit depth from the file's own header bytes.
bool ReadBmpFacts(const std::filesystem::path& bmp, BmpFacts& facts) {
  const std::string python = PythonWithPil();
  if (python.empty()) return false;
  const std::string code =
      "import sys, struct\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "bits = struct.unpack('<H', open(sys.argv[1], 'rb').read()[28:30])[0]\n"
      "print(im.size[0], im.size[1], im.mode, bits)\n"
      "print(' '.join(str(v) for v in im.getpalette()[:48]))\n";
  std::string output;
  if (RunCommand(python + " -c " + ShellQuote(code) + " " + ShellQuote(bmp.string()), output) !=
      0) {
    return false;
  }
  const std::size_t newline = output.find('\n');
  facts.size_mode_bits = output.substr(0, newline);
  std::size_t at = newline + 1;
  while (at < output.size() && output[at] != '\n') {
    std::size_t end = 0;
    facts.palette.push_back(std::stoi(output.substr(at), &end));
    at += end;
    while (at < output.size() && output[at] == ' ') ++at;
  }
  return true;
}

TEST(ScreenshotRun, TheSavedPictureIsTheScreenAtTheMomentOfF6) {
  if (PythonWithPil().empty()) GTEST_SKIP() << "python3 with PIL is not installed";
  const int shot_turns[] = {100, 700, 1300};
  ProgramRun run(" /i /t40 /p3,7", RecordingWith7(1400.0 * kBlockSamples / kRateHz, 20));
  StoreBothPatterns(run);
  for (int turn : shot_turns) run.keys_at_turn.insert({turn, NamedKey("F6")});

  // The moment of the save is the file's creation: the turn's drawing is done, nothing is
  // read yet. Each earlier picture is moved aside before the save overwrites it.
  std::vector<std::vector<uint8_t>> screens;
  std::vector<uint32_t> scroll_positions;
  run.watched().on_create_file = [&](std::string_view path) {
    if (path != "sonotrac.bmp") return;
    if (run.HostFileExists("sonotrac.bmp")) {
      std::filesystem::rename(
          run.directory() / "sonotrac.bmp",
          run.directory() / ("shot" + std::to_string(screens.size() - 1) + ".bmp"));
    }
    screens.push_back(run.RenderIndexes());
    scroll_positions.push_back(run.program().comparison.scroll_position);
  };
  EXPECT_EQ(run.Run(), 0);
  ASSERT_EQ(screens.size(), 3u);
  std::filesystem::rename(run.directory() / "sonotrac.bmp", run.directory() / "shot2.bmp");

  // 91,520 + turns in the first copy; the second starts at 307,840 after 640 turns.
  EXPECT_EQ(scroll_positions[0], 91'520u + 100);
  EXPECT_EQ(scroll_positions[1], 307'840u + 60);
  EXPECT_EQ(scroll_positions[2], 91'520u + 20);

  std::vector<int> vga_palette;
  for (uint32_t rgb : platform::kVgaPalette) {
    for (int shift : {16, 8, 0}) vga_palette.push_back(static_cast<int>(rgb >> shift & 0xFF));
  }
  for (std::size_t shot = 0; shot < screens.size(); ++shot) {
    SCOPED_TRACE("F6 at turn " + std::to_string(shot_turns[shot]));
    const std::filesystem::path bmp = run.directory() / ("shot" + std::to_string(shot) + ".bmp");
    EXPECT_EQ(std::filesystem::file_size(bmp), 153'718u);
    BmpFacts facts;
    ASSERT_TRUE(ReadBmpFacts(bmp, facts));
    EXPECT_EQ(facts.size_mode_bits, "640 480 P 4");
    EXPECT_EQ(facts.palette, vga_palette);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(ReadIndexedImage(bmp, saved));
    ASSERT_EQ(saved.size(), screens[shot].size());
    int differing = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < saved.size(); ++i) {
      if (saved[i] != screens[shot][i] && differing++ == 0) first = i;
    }
    EXPECT_EQ(differing, 0) << "first at x " << first % 640 << " y " << first / 640;
  }
  // The reviewed picture: both diagrams with the chirp's peak in Slot 1 scrolled to the left,
  // the status panel with one coincidence of Slot 1.
  ExpectLooksAsReviewed(screens[1], std::filesystem::path(SONOTRACE_SOURCE_DIR) /
                                        "tests/fixtures/e2e/comparison_turn_700.png");
}

}  // namespace
}  // namespace sonotrace::test_support
