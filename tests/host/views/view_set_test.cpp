// The views' observer on a program state set up by hand: the channels of two Slots in every
// view and speed, in the --likeness order; the Likeness of each step from the blocks up to
// the step's position (none new: the last values kept; several new: the same as had each
// been a step); every call handed on; a pattern it cannot read gives channels of 0.
#include "host/views/view_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "engine/comparison_step.h"
#include "support/test_machine.h"

namespace sonotrace::host::views {
namespace {

// Counts the calls handed on.
class CountingObserver : public ProgramObserver {
 public:
  void ComparisonStep(std::span<const uint8_t>) override { ++steps; }
  void Coincidence(uint8_t, uint8_t, uint8_t) override { ++coincidences; }
  void ComparisonStarts() override { ++starts; }
  int steps = 0, coincidences = 0, starts = 0;
};

// A sweep of three seconds from `low` to `high` Hz at 6144 Hz.
std::vector<int16_t> Sweep(double low, double high, std::size_t samples) {
  std::vector<int16_t> out(samples);
  double phase = 0;
  for (std::size_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i % kPatternSamples) / kPatternSamples;
    phase += 2 * 3.14159265358979 * (low + (high - low) * t) / 6144.0;
    out[i] = static_cast<int16_t>(std::lround(10'000 * std::sin(phase)));
  }
  return out;
}

class ViewSetTest : public ::testing::Test {
 protected:
  ViewSetTest() : program_(tm_.machine()) {
    std::filesystem::create_directory(tm_.directory() / "patterns");
    // Pattern 4 is the input's sweep; pattern 9 is missing.
    const std::vector<int16_t> sweep = Sweep(300, 1500, kPatternSamples);
    std::ofstream file(tm_.directory() / "patterns" / "patt004.wav", std::ios::binary);
    const std::vector<char> header(kSamplesOffset, 'H');
    file.write(header.data(), static_cast<std::streamsize>(header.size()));
    file.write(reinterpret_cast<const char*>(sweep.data()),
               static_cast<std::streamsize>(sweep.size() * 2));
    const std::vector<char> tail(kListChunkBytes, 'T');
    file.write(tail.data(), static_cast<std::streamsize>(tail.size()));

    program_.settings.compare_count = 2;
    program_.settings.compare_numbers[0] = 4;
    program_.settings.compare_numbers[1] = 9;
    program_.comparison.step_variant = ChooseStepVariant(true, 2);
    // The input: the sweep again and again, as the card would have read it.
    history_.Append(Sweep(300, 1500, 6 * kPatternSamples));
  }

  ViewSet MakeViews(std::vector<EventView> views, std::vector<double> speeds) {
    ViewSet set(
        {.extra_views = std::move(views),
         .speeds = std::move(speeds),
         .directory = tm_.directory()},
        history_, [this] { return samples_read_; }, &next_);
    set.Watch(&program_);
    return set;
  }

  // One step at the position of `samples_read` samples.
  std::vector<uint8_t> Step(ViewSet& views, int64_t samples_read) {
    samples_read_ = samples_read;
    const uint8_t own[2] = {0, 0};
    views.ComparisonStep(own);
    return {views.Likeness().begin(), views.Likeness().end()};
  }

  test_support::TestMachine tm_;
  Program program_;
  SampleHistory history_;
  CountingObserver next_;
  int64_t samples_read_ = 0;
};

TEST_F(ViewSetTest, ChannelsOfEverySlotViewAndSpeedInTheReportsOrder) {
  ViewSet views = MakeViews({EventView::kMasked, EventView::kSigned}, {0.99, 1.01});
  EXPECT_TRUE(views.Channels().empty());
  views.ComparisonStarts();
  std::vector<std::string> columns;
  for (const ViewChannel& channel : views.Channels()) {
    columns.push_back(channel.column);
    EXPECT_EQ(channel.column, "slot" + std::to_string(channel.slot) + ":" +
                                  std::string(EventViewName(channel.view)) + "@" +
                                  (channel.speed == 1.0    ? "1"
                                   : channel.speed == 0.99 ? "0.99"
                                                           : "1.01"));
  }
  EXPECT_EQ(
      columns,
      (std::vector<std::string>{
          "slot0:specified@0.99", "slot0:specified@1.01", "slot0:masked@1", "slot0:masked@0.99",
          "slot0:masked@1.01", "slot0:signed@1", "slot0:signed@0.99", "slot0:signed@1.01",
          "slot1:specified@0.99", "slot1:specified@1.01", "slot1:masked@1", "slot1:masked@0.99",
          "slot1:masked@1.01", "slot1:signed@1", "slot1:signed@0.99", "slot1:signed@1.01"}));
  EXPECT_EQ(views.Likeness().size(), columns.size());
  EXPECT_EQ(next_.starts, 1);
}

TEST_F(ViewSetTest, EachStepTakesTheBlocksUpToItsPosition) {
  ViewSet stepped = MakeViews({EventView::kMasked}, {});
  ViewSet jumped = MakeViews({EventView::kMasked}, {});
  samples_read_ = 0;
  stepped.ComparisonStarts();
  jumped.ComparisonStarts();
  ASSERT_EQ(stepped.Channels().size(), 2u);  // masked@1 of each Slot

  // Three seconds and more of the sweep, one block a step: pattern 4 matches at each
  // period's end, the missing pattern 9 never.
  std::vector<uint8_t> last;
  int peak = 0;
  for (int64_t block = 1; block <= 2 * kPatternSamples / kBlockSamples; ++block) {
    last = Step(stepped, block * kBlockSamples + 3);  // a few samples of the next read too
    peak = std::max(peak, int{last[0]});
    EXPECT_EQ(last[1], 0);
  }
  EXPECT_EQ(peak, 54);
  // A step without a new block keeps the values.
  EXPECT_EQ(Step(stepped, 2 * kPatternSamples + 255), last);

  // The same blocks in two steps: the window after them is the same, so is the Likeness.
  Step(jumped, kPatternSamples);
  EXPECT_EQ(Step(jumped, 2 * kPatternSamples + 3), last);
  EXPECT_EQ(next_.steps, 2 * kPatternSamples / kBlockSamples + 1 + 2);
  stepped.Coincidence(0, 4, 54);
  EXPECT_EQ(next_.coincidences, 1);
}

}  // namespace
}  // namespace sonotrace::host::views
