// Kernel cases whose SlotStats are known exactly, run on every implementation (the
// reference included) and every kernel size; an implementation this processor cannot run
// is skipped with a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/kernel.h"
#include "engine/kernels/registry.h"
#include "support/kernel_fixture.h"
#include "support/scripted_pc.h"

namespace sonotrace {
namespace {

using kernels::KernelVariant;
using kernels::SlotStatsBlock;
using test_support::GetBit;
using test_support::SetBit;
using test_support::WorkAreaBuffer;

// Numbers of patterns handed to a kernel. With 1 the kernel counts agreeing bits, with the others
// differing bits, which is why most tests below branch on OnePattern.
constexpr int kSizes[] = {1, 5, 6, 7, 8, 9, 10, 11, 12};
// Counts the 256 head bits and the window above them, since the SignWindow spans both.
constexpr std::size_t kSignWindowBits = kSignWindowBytes * 8;

// The pointer leads to the registry's own entry, which must stay in place for as long as the tests
// run.
struct Case {
  const KernelVariant* variant;
  int patterns;
};

// Variants this processor lacks are listed too, so that they appear as skipped and don't silently
// vanish from the results.
std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const KernelVariant& variant : kernels::KernelVariants()) {
    for (int n : kSizes) cases.push_back({&variant, n});
  }
  return cases;
}

// Googletest wants unique names of letters, digits and underscores, so a variant's name must keep
// to these; an example is reference_12.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.variant->name) + "_" + std::to_string(info.param.patterns);
}

class KernelEdgeTest : public ::testing::TestWithParam<Case> {
 protected:
  // A skip in SetUp keeps the test body from running, so no kernel is entered whose instructions
  // the processor can't execute.
  void SetUp() override {
    if (!kernels::IsSupported(*GetParam().variant)) {
      GTEST_SKIP() << "this processor lacks the features of the " << GetParam().variant->name
                   << " kernel";
    }
  }
  // The stats start as sentinels, so a slot the kernel leaves alone can be told apart. The kernel
  // also moves the SignWindow inside the buffer, so whatever a test needs from the old contents
  // must be taken before this call.
  SlotStatsBlock Run(WorkAreaBuffer& buffer) {
    SlotStatsBlock stats = test_support::SentinelStats();
    GetParam().variant->run(GetParam().patterns, buffer.Span(), table_, stats);
    return stats;
  }
  bool OnePattern() const { return GetParam().patterns == 1; }
  // What the kernel reports for an alignment with d differing bits.
  uint16_t Reported(uint16_t differences) const {
    // No differing bit is reported as 18,432 by the one-pattern kernel and as 0 by the others, so
    // maximum and minimum trade places between the two.
    return OnePattern() ? static_cast<uint16_t>(kImageBits - differences) : differences;
  }

  BitCountTable table_ = test_support::FilledBitCountTable();
};

// The window as it stands after the first move is the SignWindow's bits 255..18686.
void CopyFirstAlignmentInto(WorkArea area, std::span<uint8_t> image, bool complement) {
  // Move j brings SignWindow bit s to window position s + j - 256, so after move 1 bit 255 + w
  // stands at w, opposite image bit w. With complement set, the comparison stores the flipped bit.
  for (std::size_t w = 0; w < static_cast<std::size_t>(kImageBits); ++w) {
    SetBit(image, w, GetBit(area.SignWindow(), 255 + w) != complement);
  }
}

TEST_P(KernelEdgeTest, WindowEqualToImageAtFirstAlignmentGivesThePerfectCount) {
  WorkAreaBuffer buffer;
  std::mt19937_64 random(7);
  test_support::FillRandom(buffer.bytes, random);
  // Must follow the random fill, which would overwrite the image, and precede Run, which moves the
  // bits it copies.
  CopyFirstAlignmentInto(buffer.View(), buffer.View().Image(1), /*complement=*/false);
  const SlotStatsBlock stats = Run(buffer);
  if (OnePattern()) {
    EXPECT_EQ(stats[0].maximum, kImageBits);
  } else {
    EXPECT_EQ(stats[0].minimum, 0);
  }
  // Random input elsewhere: the other extreme stays near the middle.
  if (OnePattern()) {
    // Random bits agree in about half of the 18,432 places, 9,216, with a standard deviation near
    // 68. Both limits lie more than 17 deviations away, so chance can't reach them.
    EXPECT_GT(stats[0].minimum, 8'000);
  } else {
    EXPECT_LT(stats[0].maximum, 10'500);
  }
}

// At the first move every bit differs: 0 agreements for one pattern, 18,432 differences otherwise.
TEST_P(KernelEdgeTest, ComplementOfTheWindowGivesTheOppositeExtreme) {
  WorkAreaBuffer buffer;
  std::mt19937_64 random(8);
  test_support::FillRandom(buffer.bytes, random);
  CopyFirstAlignmentInto(buffer.View(), buffer.View().Image(1), /*complement=*/true);
  const SlotStatsBlock stats = Run(buffer);
  if (OnePattern()) {
    EXPECT_EQ(stats[0].minimum, 0);
  } else {
    EXPECT_EQ(stats[0].maximum, kImageBits);
  }
}

// A silent window against images of z zero bits: every alignment counts the same.
TEST_P(KernelEdgeTest, ZeroWindowCountsTheImageAtEveryAlignment) {
  struct Image {
    const char* what;
    int ones_in_256;
  };
  for (const Image& image :
       {Image{"all zeros", 0}, Image{"all ones", 256}, Image{"sparse", 20}, Image{"half", 128}}) {
    SCOPED_TRACE(image.what);
    WorkAreaBuffer buffer;
    std::mt19937_64 random(9);
    for (std::size_t k = 1; k <= kImageCount; ++k) {
      test_support::FillRandom(buffer.View().Image(k), random, image.ones_in_256);
    }
    // Against a window of zeros, a bit agrees exactly where the image has a zero, so the zero
    // count is the number of agreements and the rest are differences.
    const uint16_t zeros = CountZeroBits(table_, buffer.View().Image(1));
    const SlotStatsBlock stats = Run(buffer);
    const uint16_t expected = OnePattern() ? zeros : static_cast<uint16_t>(kImageBits - zeros);
    // The sum runs over 256 alignments and reaches 256 * 18,432 = 4,718,592, far beyond 16 bits,
    // while the two extremes fit in them.
    EXPECT_EQ(stats[0].sum, 256u * expected);
    EXPECT_EQ(stats[0].maximum, expected);
    EXPECT_EQ(stats[0].minimum, expected);
  }
}

TEST_P(KernelEdgeTest, HeadMovesIntoTheWindowAndTheOldTopDropsOut) {
  WorkAreaBuffer buffer;
  std::mt19937_64 random(10);
  test_support::FillRandom(buffer.bytes, random);
  // Kept because Run changes the buffer; the expected area is built from this copy.
  const WorkAreaBuffer before = buffer;
  Run(buffer);
  WorkAreaBuffer expected = before;
  // The head is empty after the call, as its bits have moved up into the window.
  std::fill(expected.bytes.begin(), expected.bytes.begin() + kHeadBytes, 0);
  for (std::size_t p = 256; p < kSignWindowBits; ++p) {
    // Reads from the untouched copy, so bits already written can't be read again. The top 256 bits
    // of the old SignWindow have no place to go and are lost.
    SetBit(expected.View().SignWindow(), p, GetBit(before.bytes, p - 256));
  }
  EXPECT_TRUE(std::equal(buffer.bytes.begin(), buffer.bytes.end(), expected.bytes.begin()))
      << "the work area after one call is not the SignWindow moved by 256 bits";
  // The block's first sample (head bit 255) lands on window bit 255, its last on bit 0.
  EXPECT_EQ(GetBit(buffer.View().Window(), 255), GetBit(before.bytes, 255));
  EXPECT_EQ(GetBit(buffer.View().Window(), 0), GetBit(before.bytes, 0));
}

TEST_P(KernelEdgeTest, RewritesExactlyItsOwnSlots) {
  WorkAreaBuffer buffer;
  std::mt19937_64 random(11);
  test_support::FillRandom(buffer.bytes, random);
  const SlotStatsBlock stats = Run(buffer);
  const int written = OnePattern() ? 1 : GetParam().patterns;
  const SlotStatsBlock sentinel = test_support::SentinelStats();
  for (int slot = 0; slot < kMaxSlots; ++slot) {
    SCOPED_TRACE(slot);
    if (slot < written) {
      // Relies on the sentinel being a value that no real result equals.
      EXPECT_NE(stats[slot], sentinel[slot]);
      EXPECT_LE(stats[slot].minimum, stats[slot].maximum);
    } else {
      EXPECT_EQ(stats[slot], sentinel[slot]);
    }
  }
}

// One set bit in an otherwise silent SignWindow against an image with one set bit: at move
// j the bit sits at window position source + j - 256, so each count is known.
TEST_P(KernelEdgeTest, SingleBitsMeetAtTheirAlignment) {
  constexpr std::size_t kTop = kSignWindowBits - 1;
  struct Pair {
    std::size_t source;  // SignWindow bit (0..255 head, 256.. window)
    std::size_t target;  // image bit
  };
  // The pairs lie around the borders of the head, of 64-bit words and of the window's top. {255,
  // 0} meets at move 1 and {0, 0} only at move 256. {256, 0} never meets, since the bit is already
  // at position 1 after the first move. The bit at kTop leaves the window at once, while kTop -
  // 256 reaches 18,431 at the last move.
  const Pair pairs[] = {
      {0, 0},
      {1, 0},
      {255, 0},
      {255, 1},
      {255, 63},
      {255, 64},
      {255, 65},
      {255, 255},
      {256, 0},
      {256, 256},
      {319, 319},
      {320, 64},
      {200, 300},
      {kTop, 18'431},
      {kTop - 1, 18'431},
      {kTop - 63, 18'431},
      {kTop - 64, 18'431},
      {kTop - 255, 18'431},
      {kTop - 256, 18'431},
      {9'000, 8'800},
      {9'000, 8'700},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE("source " + std::to_string(pair.source) + " target " +
                 std::to_string(pair.target));
    WorkAreaBuffer buffer;
    SetBit(buffer.View().SignWindow(), pair.source, true);
    for (std::size_t k = 1; k <= kImageCount; ++k)
      SetBit(buffer.View().Image(k), pair.target, true);
    SlotStats expected;
    kernels::StartStats(expected);
    for (int move = 1; move <= 256; ++move) {
      // Signed, because a head bit that has not yet entered the window has a negative position:
      // source 0 at move 1 gives -255.
      const long position = static_cast<long>(pair.source) + move - 256;
      const bool in_window = position >= 0 && position < kImageBits;
      // With the moving bit outside, only the image bit differs. Inside, the two bits cancel out
      // at the same position and count as two differences anywhere else.
      const uint16_t differences =
          !in_window ? 1 : (position == static_cast<long>(pair.target) ? 0 : 2);
      kernels::AddCount(expected, Reported(differences));
    }
    const SlotStatsBlock stats = Run(buffer);
    EXPECT_EQ(stats[0], expected);
  }
}

TEST_P(KernelEdgeTest, AgreementsAndDifferencesAddUpToTheImageBits) {
  if (OnePattern()) GTEST_SKIP() << "compares a difference kernel with the one-pattern kernel";
  WorkAreaBuffer agreements_area;
  std::mt19937_64 random(12);
  test_support::FillRandom(agreements_area.bytes, random);
  // Some structure, so that the counts spread: image 1 is the window two moves on.
  for (std::size_t w = 0; w + 300 < static_cast<std::size_t>(kImageBits); w += 3) {
    // At move 2 these bits, a third of most of the image, agree for certain and the rest by
    // chance, so about 12,200 agree instead of about 9,200.
    SetBit(agreements_area.View().Image(1), w,
           GetBit(agreements_area.View().SignWindow(), 254 + w));
  }
  // Copied before the first kernel runs, since that call moves the SignWindow and the second must
  // start from the same bits.
  WorkAreaBuffer differences_area = agreements_area;
  SlotStatsBlock agreements = test_support::SentinelStats();
  kernels::RunReferenceKernel(1, agreements_area.Span(), table_, agreements);
  const SlotStatsBlock differences = Run(differences_area);
  // At each alignment agreements and differences make 18,432. The alignment with the most
  // agreements thus has the fewest differences, which is why the extremes are paired crosswise
  // below.
  EXPECT_EQ(agreements[0].sum + differences[0].sum, 256u * kImageBits);
  EXPECT_EQ(agreements[0].maximum + differences[0].minimum, kImageBits);
  EXPECT_EQ(agreements[0].minimum + differences[0].maximum, kImageBits);
  EXPECT_EQ(agreements_area.bytes, differences_area.bytes);
}

INSTANTIATE_TEST_SUITE_P(Variants, KernelEdgeTest, ::testing::ValuesIn(AllCases()), CaseName);

TEST(KernelRegistry, ReferenceIsLastAndEveryNameIsFound) {
  const auto variants = kernels::KernelVariants();
  ASSERT_FALSE(variants.empty());
  EXPECT_EQ(variants.back().name, "reference");
  for (const KernelVariant& variant : variants) {
    // Compares addresses, not names: a lookup must return the registry's own entry and no copy.
    EXPECT_EQ(kernels::FindKernelVariant(variant.name), &variant);
  }
  EXPECT_EQ(kernels::FindKernelVariant("turbo"), nullptr);
}

TEST(KernelRegistry, ForcedNameWinsOnlyWhenSupported) {
  EXPECT_EQ(kernels::ChooseKernelVariant("reference").name, "reference");
  // Holds only where the portable kernel is supported, as an unsupported name gives the best
  // variant instead.
  EXPECT_EQ(kernels::ChooseKernelVariant("portable").name, "portable");
  const KernelVariant& best = kernels::ChooseKernelVariant("");
  EXPECT_TRUE(kernels::IsSupported(best));
  EXPECT_EQ(&kernels::ChooseKernelVariant("no-such-kernel"), &best);
  // On a processor that supports every variant, this loop has nothing to check.
  for (const KernelVariant& variant : kernels::KernelVariants()) {
    if (!kernels::IsSupported(variant)) {
      EXPECT_EQ(&kernels::ChooseKernelVariant(variant.name), &best);
    }
  }
}

}  // namespace
}  // namespace sonotrace

namespace sonotrace {
namespace {

// The program's RunKernel works on the work area in conventional memory, with the
// program's table, into the ComparisonState's SlotStats.
TEST(RunKernel, WorksOnTheProgramsWorkArea) {
  test_support::ScriptedPc pc;
  Program program(pc);
  std::mt19937_64 random(13);
  test_support::FillRandom(pc.Ram(kWorkAreaAddress, kWorkAreaBytes), random);
  // Must come before the kernels run: the reference call below reads the same table.
  FillBitCountTable(program);
  test_support::WorkAreaBuffer expected_area;
  std::ranges::copy(pc.Ram(kWorkAreaAddress, kWorkAreaBytes), expected_area.bytes.begin());
  // The area is not filled again between the rounds, so the 12-pattern call starts from the window
  // that the first call moved. Both areas have to stay in step for the second round to match.
  for (const uint8_t patterns : {uint8_t{1}, uint8_t{12}}) {
    SCOPED_TRACE(int{patterns});
    kernels::SlotStatsBlock expected{};
    kernels::RunReferenceKernel(patterns, expected_area.Span(),
                                program.conditioning.bit_count_table, expected);
    RunKernel(program, patterns);
    EXPECT_EQ(program.comparison.slot_stats[0], expected[0]);
    // Checks the last slot in use; with one pattern it is slot 0 again.
    EXPECT_EQ(program.comparison.slot_stats[patterns - 1], expected[patterns - 1]);
    EXPECT_TRUE(std::ranges::equal(pc.Ram(kWorkAreaAddress, kWorkAreaBytes), expected_area.bytes));
  }
}

}  // namespace
}  // namespace sonotrace
