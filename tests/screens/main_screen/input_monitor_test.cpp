// The input monitor: the row of a sample, the points that move with each block (and only
// those), the odd/even colour rule over the dotted frame, and a tone heard by the whole
// program drawn as the tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "screens/main_screen/main_screen_fixture.h"
#include "screens/main_screen.h"
#include "ui/graphics_screen.h"
#include "ui/screen_fixture.h"

namespace sonotrace {
namespace {

TEST(MonitorRow, LargerSamplesLieLowerAndTheMostNegativeWraps) {
  const struct {
    int16_t sample;
    uint16_t row;
  } cases[] = {{0, 146},     {128, 147},   {1, 147},      {-1, 146},  {-32767, 19}, {-32512, 19},
               {-32511, 20}, {32767, 274}, {-32768, 274}, {255, 147}, {256, 147},   {384, 148}};
  for (const auto& c : cases) EXPECT_EQ(MonitorRow(c.sample), c.row) << c.sample;
}

class InputMonitorTest : public test_support::ScreenTest {
 protected:
  void SetUp() override {
    EnterGraphicsScreen(program);
    DrawMonitorFrame(program);
    ResetInputMonitor(program);
    frame_only_ = Snapshot();
  }
  std::vector<uint8_t> Snapshot() {
    std::vector<uint8_t> pixels(640 * 480);
    for (uint32_t y = 0; y < 480; ++y) {
      for (uint32_t x = 0; x < 640; ++x) pixels[y * 640 + x] = Pixel(x, y);
    }
    return pixels;
  }
  std::vector<uint8_t> frame_only_;
};

// The picture after a block, from the picture before it and the rows of the points drawn
// last: each column's old point erased (light blue where its pixel is odd, black where it is
// even), then its new point drawn (light cyan over an odd pixel, light green over an even
// one). A point that crossed the blue label leaves light blue dots behind.
std::vector<uint8_t> Expected(std::vector<uint8_t> picture, std::vector<uint16_t>& rows,
                              const std::array<int16_t, kMonitorBlockSamples>& block) {
  for (int i = 0; i < kMonitorBlockSamples; ++i) {
    const std::size_t x = 13u + static_cast<unsigned>(i);
    uint8_t& old_point = picture[rows[i] * 640u + x];
    old_point = (old_point & 1) ? 9 : 0;
    rows[i] = MonitorRow(block[i]);
    uint8_t& new_point = picture[rows[i] * 640u + x];
    new_point = (new_point & 1) ? 11 : 10;
  }
  return picture;
}

TEST_F(InputMonitorTest, EachBlockMovesThePointsAndRestoresTheFrameBehindThem) {
  // A tone, then random blocks that reach the frame lines, the zero line and the label's
  // row range, then a repeat of the last block (nothing moves).
  std::vector<std::array<int16_t, kMonitorBlockSamples>> blocks(5);
  for (int i = 0; i < kMonitorBlockSamples; ++i) {
    blocks[0][i] =
        static_cast<int16_t>(std::lround(20000 * std::sin(2 * std::numbers::pi * i / 39)));
  }
  std::mt19937 random(7);
  std::uniform_int_distribution<int> any(-32768, 32767);
  std::uniform_int_distribution<int> near_zero(-300, 700);
  for (int b = 1; b <= 3; ++b) {
    for (int16_t& s : blocks[b]) s = static_cast<int16_t>(b == 2 ? near_zero(random) : any(random));
  }
  blocks[4] = blocks[3];
  std::vector<uint16_t> rows(kMonitorBlockSamples, kMonitorStartRow);
  std::vector<uint8_t> picture = frame_only_;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    SCOPED_TRACE(b);
    UpdateInputMonitor(program, blocks[b]);
    const std::vector<uint8_t> now = Snapshot();
    const std::vector<uint8_t> expected = Expected(picture, rows, blocks[b]);
    EXPECT_EQ(now, expected);
    if (b == 4) {
      EXPECT_EQ(now, picture);  // the same block again: nothing moves
    }
    picture = now;
  }
  // The tone's block keeps to the middle rows: after it alone the frame and label were whole.
  std::vector<uint16_t> tone_rows(kMonitorBlockSamples, kMonitorStartRow);
  const std::vector<uint8_t> after_tone = Expected(frame_only_, tone_rows, blocks[0]);
  for (uint32_t y = 255; y < 276; ++y) {
    for (uint32_t x = 0; x < 640; ++x) {
      EXPECT_EQ(after_tone[y * 640 + x], frame_only_[y * 640 + x]);
    }
  }
}

TEST_F(InputMonitorTest, OnlyThePointsThatMoveAreWritten) {
  std::array<int16_t, kMonitorBlockSamples> block{};
  UpdateInputMonitor(program, block);
  // Nothing moves: no access to the video hardware at all. One column moves: some; two
  // columns: exactly twice as many.
  pc.clear_port_writes();
  UpdateInputMonitor(program, block);
  EXPECT_TRUE(pc.port_writes().empty());
  block[100] = 5000;
  UpdateInputMonitor(program, block);
  const std::size_t one = pc.port_writes().size();
  EXPECT_GT(one, 0u);
  pc.clear_port_writes();
  block[100] = 0;
  block[300] = -9000;
  UpdateInputMonitor(program, block);
  EXPECT_EQ(pc.port_writes().size(), 2 * one);
}

}  // namespace

namespace test_support {
namespace {

TEST_F(MainScreenTest, AToneOnTheInputDrawsItsWaveInTheMonitor) {
  // 96 Hz at about half scale: 64 samples a period, so the 468 columns show 7.3 periods.
  ProgramRunConfig config;
  std::vector<int16_t> tone(20 * kRateHz);
  constexpr double kAmplitude = 16000;
  for (std::size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<int16_t>(
        std::lround(kAmplitude * std::sin(2 * std::numbers::pi * 96 * i / kRateHz)));
  }
  ProgramRun run(config, tone, tone, tone);
  run.PlayScriptFromNow("0.2 key Space\n");
  std::vector<uint8_t> frame;
  bool shown = false;
  run.on_main_screen = [&](int) {
    shown = true;
    run.PlayScriptFromNow("1 quit\n");
  };
  run.watched().on_idle = [&] {
    if (shown && frame.empty() && run.program().capture.half_counter > 10)
      frame = run.RenderIndexes();
  };
  EXPECT_EQ(run.Run(), 0);
  ASSERT_FALSE(frame.empty());

  std::vector<int> rows;
  for (int x = 13; x <= 480; ++x) {
    int found = -1;
    for (int y = 19; y <= 274; ++y) {
      const uint8_t c = frame[static_cast<std::size_t>(y * 640 + x)];
      if (c == 10 || c == 11) {
        EXPECT_EQ(found, -1) << "two points in column " << x;
        found = y;
      }
    }
    ASSERT_NE(found, -1) << "no point in column " << x;
    rows.push_back(found);
  }
  // The wave's crest and trough: the tone through the input's gain and the two smoothing
  // passes (which pass 96 Hz almost untouched) lands within a few rows of them.
  const auto [low, high] = std::minmax_element(rows.begin(), rows.end());
  const int centre = 146;
  EXPECT_GT(*high - centre, 20);
  EXPECT_NEAR(*high - centre, centre - *low, 3);
  // Seven or eight periods: the trace crosses its centre 14 or 15 times.
  int crossings = 0;
  const int middle = (*high + *low) / 2;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    crossings += (rows[i - 1] < middle) != (rows[i] < middle);
  }
  EXPECT_GE(crossings, 14);
  EXPECT_LE(crossings, 15);
  // A smooth wave: neighbouring columns lie close together.
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LE(std::abs(rows[i] - rows[i - 1]), 8) << i;
}

}  // namespace
}  // namespace test_support
}  // namespace sonotrace
