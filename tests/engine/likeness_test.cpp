// The Likeness from worked values, and the comparison step of every variant.
#include "engine/likeness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/bit_count.h"
#include "engine/comparison_step.h"
#include "engine/kernels/kernel.h"
#include "engine/work_area.h"
#include "support/kernel_fixture.h"
#include "support/scripted_pc.h"

namespace sonotrace {
namespace {

// Checks the score in isolation first, then the step that produces it. The ComputeLikeness tests
// feed hand-built SlotStats and compare with values worked out on paper. The fixture tests run
// RunComparisonStep over a work area of seeded random bits, once per chosen variant, and watch
// three outputs: the recorder callback, the observer's log and the slot_stats left in the program.
// Slot stats are preset to sentinels, so a Slot the step did not write can be told from one it
// did.
constexpr uint32_t kMiddle = 254u * 9'216u;  // 254 middle counts of 9216: T = 2340864

// The sum includes both extremes, so taking maximum and minimum off it again leaves exactly
// `middle`, the T of the worked rows.
SlotStats Stats(uint16_t maximum, uint16_t minimum, uint32_t middle = kMiddle) {
  return SlotStats{.sum = middle + maximum + minimum, .maximum = maximum, .minimum = minimum};
}

// The rows agree with x = minimum * 25600 / T and y = maximum * 25600 / T, both truncated, and a
// score of (y - 100) * (100 - x) / 4, cut to 54. For 11216 and 9000, y is 122 and x is 98, so 22 *
// 2 / 4 = 11.
TEST(ComputeLikeness, WorkedValues) {
  struct Row {
    uint16_t maximum, minimum;
    uint8_t likeness;
  };
  for (const Row& row : {
           Row{9'406, 9'026, 1},    // x 98, y 102
           Row{11'216, 9'000, 11},  // x 98, y 122
           Row{18'432, 9'000, 50},  // x 98, y 201: one perfect alignment, agreements
           Row{9'432, 0, 54},       // x 0, y 103: 75 before the limit; the same, differences
           Row{9'216, 9'216, 0},    // x = y = 100
       }) {
    SCOPED_TRACE(std::to_string(row.maximum) + "/" + std::to_string(row.minimum));
    EXPECT_EQ(ComputeLikeness(Stats(row.maximum, row.minimum)), row.likeness);
  }
}

// The rows step across the limit with x fixed at 97: y - 100 of 71, 72 and 74, times 3 / 4,
// truncates to 53, 54 and 55. The last row shows that a far larger product is cut to the same 54.
TEST(ComputeLikeness, LimitAt54) {
  struct Row {
    uint16_t maximum, minimum;
    uint8_t likeness;
  };
  for (const Row& row : {
           Row{15'680, 8'900, 53},  // x 97, y 171: 71 * 3 / 4
           Row{15'750, 8'900, 54},  // y 172: 216 / 4, exactly the limit
           Row{15'950, 8'900, 54},  // y 174: 55 before the limit
           Row{18'432, 0, 54},      // x 0, y 201: 2525 before the limit
       }) {
    SCOPED_TRACE(std::to_string(row.maximum) + "/" + std::to_string(row.minimum));
    EXPECT_EQ(ComputeLikeness(Stats(row.maximum, row.minimum)), row.likeness);
  }
}

TEST(ComputeLikeness, IdenticalCountsScoreZero) {
  for (const uint16_t count : {uint16_t{1}, uint16_t{9'216}, uint16_t{18'432}}) {
    // T scales with the count here, so x and y are both 25600 / 254, truncated to 100, whatever
    // the count, and both factors of the score are 0.
    EXPECT_EQ(ComputeLikeness(Stats(count, count, 254u * count)), 0) << count;
  }
}

TEST(ComputeLikeness, StatsNoAcceptableImageGivesScoreZeroInsteadOfFaulting) {
  // 255 counts of 0 and one of 18432: T = 0 would divide by zero.
  EXPECT_EQ(ComputeLikeness(SlotStats{.sum = 18'432, .maximum = 18'432, .minimum = 0}), 0);
  EXPECT_EQ(ComputeLikeness(SlotStats{.sum = 0, .maximum = 0, .minimum = 0}), 0);
}

TEST(ChooseStepVariant, ByProcessorAndCompareSetSize) {
  EXPECT_EQ(ChooseStepVariant(false, 1), StepVariant::kOnePattern);
  EXPECT_EQ(ChooseStepVariant(false, 12), StepVariant::kOnePattern);
  for (uint8_t n = 1; n <= 5; ++n) EXPECT_EQ(ChooseStepVariant(true, n), StepVariant::kUpToFive);
  const StepVariant exact[] = {StepVariant::kSix,   StepVariant::kSeven, StepVariant::kEight,
                               StepVariant::kNine,  StepVariant::kTen,   StepVariant::kEleven,
                               StepVariant::kTwelve};
  // The exact-size variants start at six, hence the offset: n = 9 reads exact[3], kNine.
  for (uint8_t n = 6; n <= 12; ++n) {
    EXPECT_EQ(ChooseStepVariant(true, n), exact[n - 6]);
    EXPECT_EQ(KernelPatternsOf(exact[n - 6]), n);
  }
  EXPECT_EQ(KernelPatternsOf(StepVariant::kOnePattern), 1);
  EXPECT_EQ(KernelPatternsOf(StepVariant::kUpToFive), 5);
}

class RecordingObserver : public ProgramObserver {
 public:
  void ComparisonStep(std::span<const uint8_t> likeness) override {
    // The span is copied because the vectors are read after the step has returned.
    steps.emplace_back(likeness.begin(), likeness.end());
  }
  void Coincidence(uint8_t, uint8_t, uint8_t) override {}
  std::vector<std::vector<uint8_t>> steps;
};

struct Recorded {
  uint8_t slot, likeness;
  friend bool operator==(const Recorded&, const Recorded&) = default;
};

// Gives each test a program with a filled bit count table, a fixed random seed for repeatable
// scores, and an observer attached before any step runs.
class ComparisonStepTest : public ::testing::Test {
 protected:
  ComparisonStepTest() {
    std::mt19937_64 random(21);
    test_support::FillRandom(pc_.Ram(kWorkAreaAddress, kWorkAreaBytes), random);
    FillBitCountTable(program_);
    program_.observer = &observer_;
    program_.comparison.slot_stats = test_support::SentinelStats();
  }

  std::vector<Recorded> Step(StepVariant variant, uint8_t compare_count) {
    program_.comparison.step_variant = variant;
    program_.settings.compare_count = compare_count;
    std::vector<Recorded> recorded;
    RunComparisonStep(program_, [&](uint8_t slot, uint8_t likeness) {
      recorded.push_back({slot, likeness});
      // Each Likeness is handed on before the next Slot is scored, from the step's stats.
      EXPECT_EQ(likeness, ComputeLikeness(program_.comparison.slot_stats[slot]));
    });
    return recorded;
  }

  // Must stay declared before program_, which is constructed from it.
  test_support::ScriptedPc pc_;
  Program program_{pc_};
  RecordingObserver observer_;
};

TEST_F(ComparisonStepTest, ScoresTheSlotsOfEachVariantInAscendingOrder) {
  struct Case {
    StepVariant variant;
    uint8_t compare_count;
    uint8_t scored;
    uint8_t stats_written;
  };
  for (const Case& c : {
           Case{StepVariant::kOnePattern, 3, 1, 1},  // without MMX only Slot 0
           Case{StepVariant::kUpToFive, 1, 1, 5},
           Case{StepVariant::kUpToFive, 3, 3, 5},  // Slots 3 and 4 filled, never scored
           Case{StepVariant::kUpToFive, 5, 5, 5},
           Case{StepVariant::kSix, 6, 6, 6},
           Case{StepVariant::kNine, 9, 9, 9},
           Case{StepVariant::kTwelve, 12, 12, 12},
       }) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.variant)) + " with " +
                 std::to_string(c.compare_count));
    // Without this reset, Slots written by an earlier case would count as written in this one.
    program_.comparison.slot_stats = test_support::SentinelStats();
    observer_.steps.clear();
    const std::vector<Recorded> recorded = Step(c.variant, c.compare_count);
    ASSERT_EQ(recorded.size(), c.scored);
    std::vector<uint8_t> likeness;
    for (uint8_t slot = 0; slot < c.scored; ++slot) {
      EXPECT_EQ(recorded[slot].slot, slot);
      likeness.push_back(recorded[slot].likeness);
    }
    const auto sentinel = test_support::SentinelStats();
    for (int slot = 0; slot < kMaxSlots; ++slot) {
      // Checks both directions: Slots below stats_written must have changed, and those from it
      // upward must still hold their sentinel.
      EXPECT_EQ(program_.comparison.slot_stats[slot] == sentinel[slot], slot >= c.stats_written)
          << "slot " << slot;
    }
    ASSERT_EQ(observer_.steps.size(), 1u);
    EXPECT_EQ(observer_.steps[0], likeness);
  }
}

TEST_F(ComparisonStepTest, OnePerfectAlignmentScoresAboutFiftyAgreementsAndMoreDifferences) {
  // Image 1 equal to the window after the first move, the rest random: the peak stands
  // out from background counts near 9216.
  for (const StepVariant variant : {StepVariant::kOnePattern, StepVariant::kUpToFive}) {
    // Seeding inside the loop gives both variants the same bits, so only the way they count
    // differs.
    std::mt19937_64 random(22);
    WorkArea area = WorkAreaOf(program_);
    test_support::FillRandom(area.Bytes(), random);
    for (std::size_t w = 0; w < static_cast<std::size_t>(kImageBits); ++w) {
      test_support::SetBit(area.Image(1), w, test_support::GetBit(area.SignWindow(), 255 + w));
    }
    const std::vector<Recorded> recorded = Step(variant, 1);
    ASSERT_EQ(recorded.size(), 1u);
    // This variant counts agreements, so the perfect alignment is a maximum of 18432 and y is
    // about 201. The score then hangs on the background minimum: x 98 gives 101 * 2 / 4 = 50, and
    // x 97 gives 75, cut to 54.
    if (variant == StepVariant::kOnePattern) {
      EXPECT_GE(recorded[0].likeness, 45);
      EXPECT_LE(recorded[0].likeness, 54);
    } else {
      // Counting differences turns the perfect alignment into a minimum of 0. With x 0, a y of 103
      // already gives 3 * 100 / 4 = 75, so the limit decides the score.
      EXPECT_EQ(recorded[0].likeness, 54);
    }
  }
}

TEST_F(ComparisonStepTest, RandomInputScoresNearZero) {
  const std::vector<Recorded> recorded = Step(StepVariant::kTwelve, 12);
  // Without a matching alignment both extremes stay near the mean; even x 97 with y 104 gives only
  // 4 * 3 / 4 = 3.
  for (const Recorded& r : recorded) EXPECT_LE(r.likeness, 3) << "slot " << int{r.slot};
}

TEST_F(ComparisonStepTest, ARecorderThatEndsTheProgramStopsTheStep) {
  program_.comparison.step_variant = StepVariant::kSix;
  std::vector<uint8_t> slots;
  EXPECT_THROW(RunComparisonStep(program_,
                                 [&](uint8_t slot, uint8_t) {
                                   // Recorded before the termination is thrown, so Slot 2 appears
                                   // in the list while Slots 3 to 5 are never handed on.
                                   slots.push_back(slot);
                                   if (slot == 2) pc_.Terminate(3);
                                 }),
               platform::ProgramTermination);
  EXPECT_EQ(slots, (std::vector<uint8_t>{0, 1, 2}));
  // The step that ended the program is still in the score log, with all six Slots.
  ASSERT_EQ(observer_.steps.size(), 1u);
  EXPECT_EQ(observer_.steps[0].size(), 6u);
}

}  // namespace
}  // namespace sonotrace
