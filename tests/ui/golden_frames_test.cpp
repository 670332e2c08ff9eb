// Two reviewed pictures of the comparison screen, rendered by the assembled PC: eight Slots
// after 700 turns (past the first jump), and one Slot on a processor without MMX after 100
// turns, the "MMX request" notes on their way to the left. SONOTRACE_UPDATE_GOLDEN=1 writes
// the pictures anew (review them before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/assembled_pc.h"
#include "platform/devices/vga/palette.h"
#include "screens/comparison_screen.h"
#include "screens/diagrams.h"
#include "support/run_command.h"
#include "support/test_machine.h"
#include "ui/graphics_screen.h"

namespace sonotrace {
namespace {

// One picture to render: its file name under tests/fixtures/ui, the processor flag, the number of
// Slots compared and the number of turns drawn.
struct Scene {
  const char* golden;
  bool mmx;
  uint8_t slots;
  int turns;
};

// Builds a fresh PC and Program for each call, so no scene inherits state from another, and
// returns one palette index per pixel, row by row.
std::vector<uint8_t> RenderScene(const Scene& scene, const std::filesystem::path& directory) {
  platform::AssembledPcConfig config;
  config.machine = test_support::TestMachineConfig();
  config.machine.dos_directory = directory;
  platform::AssembledPc pc(config);
  Program program(pc.machine());
  program.hardware.mmx_present = scene.mmx ? 1 : 0;
  program.settings.compare_count = scene.slots;
  program.settings.threshold = 40;
  // Slot k compares pattern k + 1: the numbers start at 1, while the remarks below are indexed
  // from 0.
  for (uint8_t k = 0; k < kMaxSlots; ++k) program.settings.compare_numbers[k] = k + 1;
  for (int n = 1; n <= kMaxSlots; ++n) {
    Remark& remark = program.catalogue.remarks[n - 1];
    // Pattern 2 has a Cyrillic remark: "Привет мир".
    const std::string text =
        n == 2 ? "\x8F\xE0\xA8\xA2\xA5\xE2 \xAC\xA8\xE0" : "Pattern-00" + std::to_string(n);
    // The length is stored beside the characters, and no terminating zero is copied.
    remark.length = static_cast<uint8_t>(text.size());
    std::memcpy(remark.chars.data(), text.data(), text.size());
  }
  program.comparison.coincidence_counts[1] = 17;
  std::memcpy(program.comparison.start_stamp.data(), "12:00  15 Mar 2024", kDateTimeStampChars);
  EnterGraphicsScreen(program);
  SetUpComparisonScreen(program);
  for (int turn = 1; turn <= scene.turns; ++turn) {
    for (int k = 0; k < kMaxSlots; ++k) {
      // Slot index 2 alone gets a raised level, on turns whose remainder by 97 is 0 to 4, such as
      // 97 to 101.
      const bool peak = turn % 97 < 5 && k == 2;
      // A formula of turn and slot keeps the picture repeatable. Ordinary levels stay within 10 to
      // 29, under the threshold of 40; raised ones span 30 to 49. For k = 2, turn 97 gives (24 * 7
      // + 10) % 20 + 30 = 48, but turn 100 gives 35, so not every raised turn reaches the
      // threshold.
      program.comparison.slot_levels[k].likeness =
          static_cast<uint8_t>((turn / (k + 2) * 7 + k * 5) % 20 + (peak ? 30 : 10));
    }
    AdvanceDiagrams(program);
  }
  platform::Frame frame;
  pc.Render(frame);
  std::vector<uint8_t> indexes;
  for (uint32_t rgb : frame.pixels) {
    // A colour outside the 16 palette entries ends up as index 16, which no valid pixel has.
    int index = 0;
    while (index < 16 && platform::kVgaPalette[index] != rgb) ++index;
    indexes.push_back(static_cast<uint8_t>(index));
  }
  return indexes;
}

// Runs a small python3 PIL script: writes the golden from raw indexes, or reads it back.
bool RunPil(const std::string& code, const std::filesystem::path& image,
            const std::filesystem::path& raw) {
  const std::filesystem::path script = raw.string() + ".py";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before python3 reads it.
  std::ofstream(script) << "import sys\nfrom PIL import Image\n" << code;
  const std::string command = test_support::FindPython("PIL") + " " + script.string() + " " +
                              image.string() + " " + raw.string();
  return std::system(command.c_str()) == 0;
}

TEST(GoldenFrames, ComparisonScreenLooksAsReviewed) {
  if (test_support::FindPython("PIL").empty()) GTEST_SKIP() << "python3 with PIL is not installed";
  const Scene scenes[] = {
      {"comparison_8_slots_turn_700.png", true, 8, 700},
      {"comparison_without_mmx_turn_100.png", false, 1, 100},
  };
  // Only the variable's presence counts; even a value of 0 selects writing.
  const bool update = std::getenv("SONOTRACE_UPDATE_GOLDEN") != nullptr;
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.golden);
    test_support::TempDirectory directory;
    const std::vector<uint8_t> frame = RenderScene(scene, directory.path());
    const std::filesystem::path golden =
        std::filesystem::path(SONOTRACE_SOURCE_DIR) / "tests/fixtures/ui" / scene.golden;
    const std::filesystem::path raw = directory.path() / "frame.raw";
    if (update) {
      std::ofstream(raw, std::ios::binary)
          .write(reinterpret_cast<const char*>(frame.data()),
                 static_cast<std::streamsize>(frame.size()));
      std::string palette = "[";
      for (uint32_t rgb : platform::kVgaPalette) {
        for (int shift : {16, 8, 0}) {
          // Splits 0xRRGGBB into red, green, blue: 0xAA5500 would add "170,85,0,". Python accepts
          // the trailing comma in the list.
          palette += std::to_string(rgb >> shift & 0xFF);
          palette += ",";
        }
      }
      palette += "]";
      std::string code = "im = Image.frombytes('P', (640, 480), open(sys.argv[2], 'rb').read())\n";
      code += "im.putpalette(" + palette + ")\n";
      code += "im.save(sys.argv[1], optimize=True)\n";
      ASSERT_TRUE(RunPil(code, golden, raw));
      continue;
    }
    // Reads back palette indexes, not RGB, so they compare directly with the rendered frame.
    ASSERT_TRUE(
        RunPil("open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).tobytes())\n", golden, raw));
    std::ifstream in(raw, std::ios::binary);
    const std::vector<uint8_t> expected{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
    // Must stop the test on a mismatch, since the loop below indexes both vectors by the frame's
    // size.
    ASSERT_EQ(expected.size(), frame.size());
    // Counting first gives one failure per scene instead of up to 307,200 messages.
    int differing = 0;
    for (std::size_t i = 0; i < frame.size(); ++i) differing += frame[i] != expected[i];
    EXPECT_EQ(differing, 0) << "pixels differ from the reviewed picture";
  }
}

}  // namespace
}  // namespace sonotrace
