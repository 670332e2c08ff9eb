// Every fast kernel against the reference over long runs: the same head bits go into each
// copy of the work area block after block, and after every block the SlotStats and the
// whole work area must be identical. A kernel this processor cannot run is skipped with a
// message. The input mixes random bits of changing density,
// silence, all ones and a pattern played in (so that the window comes to match an image and
// the counts reach their extremes).
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/kernels/registry.h"
#include "engine/work_area.h"
#include "support/kernel_fixture.h"

namespace sonotrace {
namespace {

using kernels::KernelVariant;
using kernels::SlotStatsBlock;
using test_support::GetBit;
using test_support::SetBit;
using test_support::WorkAreaBuffer;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kBlocks = 16;  // the reference is slow under the sanitizers
#else
constexpr int kBlocks = 200;
#endif

constexpr int kBlocksPerPattern = kImageBits / 256;  // 72

// The head of block `block` (0..71) of PatternImage bits played in from the oldest end.
void PlayPatternBlock(const WorkArea& source, std::size_t image, int block,
                      std::span<uint8_t> head) {
  const std::size_t first = static_cast<std::size_t>(kImageBits - 256 * (block + 1));
  for (std::size_t i = 0; i < 256; ++i) SetBit(head, i, GetBit(source.Image(image), first + i));
}

void MakeHead(int block, std::mt19937_64& random, const WorkArea& source, std::span<uint8_t> head) {
  const int phase = block % 100;
  if (phase < 72) {
    // A pattern played in, with a few bits flipped from its 30th block on.
    PlayPatternBlock(source, 1 + (block / 100) % kImageCount, phase, head);
    if (phase >= 30) head[random() % head.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
  } else if (phase < 76) {
    std::fill(head.begin(), head.end(), phase % 2 == 0 ? 0x00 : 0xFF);
  } else {
    test_support::FillRandom(head, random, static_cast<int>(random() % 257));
  }
}

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// What the reference did with one kernel size over the whole run: the SlotStats and the
// work area after every block, and the heads that went in. ctest runs every case in a
// process of its own, so a case is one kernel size with every fast variant: the slow part,
// the reference, runs once per size and not once per variant.
struct ReferenceTrace {
  WorkAreaBuffer start;
  std::vector<std::array<uint8_t, kHeadBytes>> heads;
  std::vector<SlotStatsBlock> stats;
  std::vector<WorkAreaBuffer> areas;
};

ReferenceTrace TraceFor(int patterns) {
  ReferenceTrace trace;
  std::mt19937_64 random(0x5EED'0000u + static_cast<uint64_t>(patterns));
  const BitCountTable table = test_support::FilledBitCountTable();
  test_support::FillRandom(trace.start.bytes, random);
  for (std::size_t k = 1; k <= kImageCount; ++k) {
    // Images of different densities, as acceptable and unused image places may hold.
    test_support::FillRandom(trace.start.View().Image(k), random, 96 + static_cast<int>(k) * 5);
  }
  WorkAreaBuffer source = trace.start;  // the images, to play them in
  WorkAreaBuffer area = trace.start;
  for (int block = 0; block < kBlocks; ++block) {
    std::array<uint8_t, kHeadBytes> head{};
    MakeHead(block, random, source.View(), head);
    std::copy(head.begin(), head.end(), area.bytes.begin());
    SlotStatsBlock stats = test_support::SentinelStats();
    kernels::RunReferenceKernel(patterns, area.Span(), table, stats);
    trace.heads.push_back(head);
    trace.stats.push_back(stats);
    trace.areas.push_back(area);
  }
  return trace;
}

// The variant against the trace, block after block.
void ExpectSameAsReference(const KernelVariant& variant, int patterns,
                           const ReferenceTrace& trace) {
  const BitCountTable table = test_support::FilledBitCountTable();
  WorkAreaBuffer area = trace.start;
  for (int block = 0; block < kBlocks; ++block) {
    SCOPED_TRACE("block " + std::to_string(block));
    const auto& head = trace.heads[static_cast<std::size_t>(block)];
    const SlotStatsBlock& expected = trace.stats[static_cast<std::size_t>(block)];
    std::copy(head.begin(), head.end(), area.bytes.begin());
    SlotStatsBlock stats = test_support::SentinelStats();
    variant.run(patterns, area.Span(), table, stats);
    for (int slot = 0; slot < kMaxSlots; ++slot) {
      ASSERT_EQ(stats[slot], expected[slot])
          << "slot " << slot << ": sum " << stats[slot].sum << " max " << stats[slot].maximum
          << " min " << stats[slot].minimum << ", reference sum " << expected[slot].sum << " max "
          << expected[slot].maximum << " min " << expected[slot].minimum;
    }
    ASSERT_EQ(area.bytes, trace.areas[static_cast<std::size_t>(block)].bytes)
        << "the work areas differ";
  }
}

class KernelDifferentialTest : public ::testing::TestWithParam<int> {};

TEST_P(KernelDifferentialTest, FastKernelsMatchTheReferenceBlockAfterBlock) {
  const int patterns = GetParam();
  SCOPED_TRACE("seed " + Hex(0x5EED'0000u + static_cast<uint64_t>(patterns)));
  std::vector<std::string_view> skipped;
  std::optional<ReferenceTrace> trace;
  for (const KernelVariant& variant : kernels::KernelVariants()) {
    if (variant.name == "reference") continue;
    if (!kernels::IsSupported(variant)) {
      skipped.push_back(variant.name);
      continue;
    }
    if (!trace) trace = TraceFor(patterns);
    SCOPED_TRACE(std::string("kernel ").append(variant.name));
    ExpectSameAsReference(variant, patterns, *trace);
    if (HasFatalFailure()) return;
  }
  // A variant this processor cannot run is neither passed nor failed: said, and the case is
  // skipped when none could run.
  std::string names;
  for (std::string_view name : skipped) names.append(" ").append(name);
  if (!trace) GTEST_SKIP() << "this processor runs none of the fast kernels";
  if (!skipped.empty()) {
    std::printf("skipped: this processor lacks the features of the kernels%s\n", names.c_str());
    RecordProperty("skipped_kernels", names);
  }
}

INSTANTIATE_TEST_SUITE_P(AllSizes, KernelDifferentialTest,
                         ::testing::Values(1, 5, 6, 7, 8, 9, 10, 11, 12),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "patterns_" + std::to_string(info.param);
                         });

class KernelExtremesTest : public ::testing::TestWithParam<int> {};

// The run must have reached the extremes, or it proved little about them.
TEST_P(KernelExtremesTest, RunReachesPerfectAlignments) {
  const int patterns = GetParam();
  std::mt19937_64 random(0x5EED'0000u + static_cast<uint64_t>(patterns));
  const BitCountTable table = test_support::FilledBitCountTable();
  WorkAreaBuffer area;
  test_support::FillRandom(area.bytes, random);
  for (std::size_t k = 1; k <= kImageCount; ++k)
    test_support::FillRandom(area.View().Image(k), random);
  WorkAreaBuffer source = area;
  SlotStatsBlock stats{};
  for (int block = 0; block < kBlocksPerPattern; ++block) {
    PlayPatternBlock(source.View(), 1, block, area.View().Head());
    kernels::ActiveKernelVariant().run(patterns, area.Span(), table, stats);
  }
  if (patterns == 1) {
    EXPECT_EQ(stats[0].maximum, kImageBits);
  } else {
    EXPECT_EQ(stats[0].minimum, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(AllSizes, KernelExtremesTest,
                         ::testing::Values(1, 5, 6, 7, 8, 9, 10, 11, 12),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "patterns_" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace sonotrace
