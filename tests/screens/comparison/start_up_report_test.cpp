// The start-up report on the 80x25 text screen as the voice test shows it, for the cases
// whose report stays up while the program goes on: a card found at 0x260 only, and a BIOS
// without virtual DMA services (the warning block, its first word blinking). The reports
// that end the program at once are seen on standard output in the end-to-end tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/comparison/comparison_fixture.h"
#include "platform/devices/vga/frame_timing.h"

namespace sonotrace::test_support {
namespace {

constexpr uint8_t kGrey = 0x07;
constexpr uint8_t kLightRed = 0x0C;
constexpr uint8_t kBlinkingLightRed = 0x8C;

// The screen while the voice test waits, captured at its first idle round, and two renders
// in the two phases of the character blink.
struct VoiceTestScreen {
  std::vector<std::string> rows;
  std::vector<uint8_t> attributes;  // 80x25
  std::vector<uint8_t> blink_on;
  std::vector<uint8_t> blink_off;
};

VoiceTestScreen CaptureVoiceTestScreen(ProgramRunConfig config, int& exit_code) {
  ProgramRun run(config, RecordingWith7(1, -1));
  VoiceTestScreen screen;
  bool footer_written = false;
  bool key_pressed = false;
  run.watched().on_write_string = [&](uint8_t row, uint8_t, uint8_t, std::string_view) {
    if (row == 24) footer_written = true;
  };
  run.watched().on_idle = [&] {
    if (!footer_written || key_pressed) return;
    if (screen.rows.empty()) {
      for (int row = 0; row < 25; ++row) screen.rows.push_back(run.TextRow(row));
      const std::span<const uint8_t> cells = run.TextCells();
      for (std::size_t i = 1; i < cells.size(); i += 2) screen.attributes.push_back(cells[i]);
    }
    const bool on = platform::VgaFrameTiming::CharacterBlinkOn(run.machine().Now());
    if (on && screen.blink_on.empty()) screen.blink_on = run.RenderIndexes();
    if (!on && screen.blink_off.empty()) screen.blink_off = run.RenderIndexes();
    if (!screen.blink_on.empty() && !screen.blink_off.empty()) {
      run.PressKey(NamedKey("Space"));
      key_pressed = true;
    }
  };
  exit_code = run.Run();
  return screen;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST(StartUpReport, ACardAtTheThirdBasePortIsFoundAndReported) {
  ProgramRunConfig config;
  config.card.base_port = 0x260;
  config.card.irq = 7;
  config.card.dma8 = 3;
  config.card.dma16 = platform::kNoDmaChannel;  // 16-bit transfers share the 8-bit channel
  int exit_code = -1;
  const VoiceTestScreen screen = CaptureVoiceTestScreen(config, exit_code);
  EXPECT_EQ(exit_code, 0);
  ASSERT_EQ(screen.rows.size(), 25u);
  const std::vector<std::string> expected = {
      "",
      "                     Sonotrace  v5.5",
      "       Recognises stored sounds in a live or recorded audio signal.",
      "                 Sound Blaster 16 compatibility is requested !",
      "",
      "",
      " Detect:         Mouse = Present",
      "           MMX support = Present",
      "      Sound Blaster 16 = Present",
      "           DSP version = 4.13",
      "          Base Address = 260h",
      "                   IRQ = 7",
      "             DMA 8-bit = 3",
      "            DMA 16-bit = 3",
      "  Virtual DMA Services = Present",
      "",
      "",
      "",
      "",
      "",
      "     sonotrace home: https://sonotrace.example/",
      "                                       mail: developers@sonotrace.example",
      "",
      "",
      "               After hearing the voise Press any key, please",
  };
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(Trimmed(screen.rows[static_cast<std::size_t>(row)]),
              expected[static_cast<std::size_t>(row)])
        << "row " << row;
  }
  // The product name stands out in bright white; the version after it stays grey.
  EXPECT_EQ(screen.attributes[1 * 80 + 21], 0x0F);
  EXPECT_EQ(screen.attributes[1 * 80 + 31], 0x0F);
  EXPECT_EQ(screen.attributes[1 * 80 + 32], kGrey);
  EXPECT_EQ(screen.attributes[24 * 80 + 15], 0x0F);
  // No warning block: nothing blinks.
  EXPECT_EQ(screen.blink_on, screen.blink_off);
}

TEST(StartUpReport, WithoutVirtualDmaServicesTheWarningBlockBlinksItsFirstWord) {
  ProgramRunConfig config;
  config.virtual_dma_services = false;
  int exit_code = -1;
  const VoiceTestScreen screen = CaptureVoiceTestScreen(config, exit_code);
  EXPECT_EQ(exit_code, 0);
  ASSERT_EQ(screen.rows.size(), 25u);
  EXPECT_EQ(Trimmed(screen.rows[14]), "  Virtual DMA Services = Not Present");
  EXPECT_EQ(Trimmed(screen.rows[15]),
            " WARNING: It is nesesary to include these strings in CONFIG.SYS file:");
  EXPECT_EQ(Trimmed(screen.rows[16]), "                     DEVICE=C:\\path\\HIMEM.SYS");
  EXPECT_EQ(Trimmed(screen.rows[17]),
            "                     DEVICE=C:\\path\\EMM386.EXE D=48 NOEMS");

  // 8 blinking cells from row 15, column 1; then, after the blank at column 9, the 220
  // cells from row 15, column 10 through row 17, column 69 in light red.
  const int first_red = 15 * 80 + 10;
  for (int cell = 0; cell < 25 * 80; ++cell) {
    uint8_t expected = kGrey;
    if (cell >= 15 * 80 + 1 && cell < 15 * 80 + 9) expected = kBlinkingLightRed;
    if (cell >= first_red && cell < first_red + 220) expected = kLightRed;
    if (cell / 80 == 1 && cell % 80 >= 21 && cell % 80 < 32) expected = 0x0F;  // title
    if (cell == 24 * 80 + 15) break;  // the footer line is checked elsewhere
    EXPECT_EQ(screen.attributes[static_cast<std::size_t>(cell)], expected)
        << "row " << cell / 80 << " column " << cell % 80;
  }
  EXPECT_EQ(first_red + 219, 17 * 80 + 69);

  // Between the two blink phases only the cells of "WARNING:" change (row 15, columns
  // 1..8 of the text screen centred in the frame).
  ASSERT_EQ(screen.blink_on.size(), screen.blink_off.size());
  int changed_inside = 0;
  int changed_outside = 0;
  for (std::size_t i = 0; i < screen.blink_on.size(); ++i) {
    if (screen.blink_on[i] == screen.blink_off[i]) continue;
    const std::size_t x = i % 640;
    const std::size_t y = i / 640;
    const std::size_t top = platform::VgaRenderer::kTextTop + 15 * 16;
    const bool inside = y >= top && y < top + 16 && x >= 8 && x < 9 * 8;
    (inside ? changed_inside : changed_outside)++;
  }
  EXPECT_GT(changed_inside, 0);
  EXPECT_EQ(changed_outside, 0);
  // The report as the voice test shows it, "WARNING:" in its visible phase.
  ExpectLooksAsReviewed(screen.blink_on, std::filesystem::path(SONOTRACE_SOURCE_DIR) /
                                             "tests/fixtures/e2e/start_up_without_vds.png");
}

}  // namespace
}  // namespace sonotrace::test_support
