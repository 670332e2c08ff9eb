// Steps served from a batch against steps that run the kernel: two Programs take the same
// blocks through the capture handler's conditioning, one with RunStepKernel on a PC that
// tells the coming samples, one with RunKernel; after every step their SlotStats and work
// areas must be equal. The PC's look ahead goes wrong on purpose (a volume change it did not
// foresee, an input that ends, a rebuilt image), so that the batch must notice and fall back.
#include "engine/step_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/bit_count.h"
#include "engine/kernel.h"
#include "engine/sample_bytes.h"
#include "engine/slope_bits.h"
#include "engine/smoothing.h"
#include "engine/work_area.h"
#include "support/kernel_fixture.h"
#include "support/stub_pc.h"

namespace sonotrace {
namespace {

constexpr int kBlocks = 1'000;  // more than two batches
constexpr std::size_t kBlock = kBlockSamples;

// A PC whose card tells the samples from `next_block` on, as `told` holds them.
class LookaheadPc : public test_support::StubPc {
 public:
  std::size_t CaptureLookahead(std::span<int16_t> out) override {
    const std::size_t first = next_block * kBlock;
    if (first >= told.size()) return 0;
    const std::size_t n = std::min(out.size(), told.size() - first);
    std::copy_n(told.begin() + static_cast<std::ptrdiff_t>(first), n, out.begin());
    return n;
  }
  std::vector<int16_t> told;
  std::size_t next_block = 0;
};

// Samples with the slopes of noise, loud enough that a scaled copy gives other slope bits.
std::vector<int16_t> Noise(std::size_t samples, std::mt19937_64& random) {
  std::vector<int16_t> noise(samples);
  for (int16_t& s : noise) s = static_cast<int16_t>(static_cast<int>(random() % 20'001) - 10'000);
  return noise;
}

void Prepare(Program& program, const std::vector<uint8_t>& start_area) {
  WorkArea area = WorkAreaOf(program);
  std::copy(start_area.begin(), start_area.end(), area.Bytes().begin());
  FillBitCountTable(program.conditioning.bit_count_table);
}

// What CompareCaptureHandler does with a block: smoothing and slope bits into the head.
void Capture(Program& program, std::span<const int16_t> samples) {
  std::array<uint8_t, 2 * kBlock> bytes{};
  for (std::size_t k = 0; k < kBlock; ++k) StoreSample(bytes.data() + 2 * k, samples[k]);
  SmoothBlock(program, bytes);
  MakeSlopeBits(program, bytes, kBlock / 16, WorkAreaOf(program).Head());
}

struct Case {
  const char* name;
  int patterns;
  // The block from which the real input is half as loud as the look ahead said (-1: never).
  int volume_change_block;
  // How many samples the look ahead tells in all (the input's end), 0: all.
  std::size_t told_samples;
  // The block at which image 3 changes (a new comparison), -1: never.
  int image_change_block;
};

class StepBatchTest : public testing::TestWithParam<Case> {};

TEST_P(StepBatchTest, BatchedStepsEqualKernelSteps) {
  const Case& c = GetParam();
  std::mt19937_64 random(0x57E9'0000u + static_cast<uint64_t>(c.patterns));
  const std::vector<int16_t> input = Noise(kBlocks * kBlock, random);
  std::vector<int16_t> real = input;
  if (c.volume_change_block >= 0) {
    for (std::size_t i = static_cast<std::size_t>(c.volume_change_block) * kBlock; i < real.size();
         ++i) {
      real[i] = static_cast<int16_t>(real[i] / 2);
    }
  }
  std::vector<uint8_t> start_area(kWorkAreaBytes);
  test_support::FillRandom(start_area, random);

  LookaheadPc batched_pc;
  test_support::StubPc plain_pc;
  Program batched(batched_pc);
  Program plain(plain_pc);
  Prepare(batched, start_area);
  Prepare(plain, start_area);
  batched_pc.told = input;
  if (c.told_samples != 0) batched_pc.told.resize(c.told_samples);

  for (int b = 0; b < kBlocks; ++b) {
    if (b == c.image_change_block) {
      for (Program* program : {&batched, &plain}) WorkAreaOf(*program).Image(3)[17] ^= 0x24;
    }
    const std::span<const int16_t> block(real.data() + static_cast<std::size_t>(b) * kBlock,
                                         kBlock);
    Capture(batched, block);
    Capture(plain, block);
    batched_pc.next_block = static_cast<std::size_t>(b) + 1;
    RunStepKernel(batched, static_cast<uint8_t>(c.patterns));
    RunKernel(plain, static_cast<uint8_t>(c.patterns));
    const int kernel = kernels::KernelPatterns(c.patterns);
    for (int slot = 0; slot < kernel; ++slot) {
      ASSERT_EQ(batched.comparison.slot_stats[static_cast<std::size_t>(slot)],
                plain.comparison.slot_stats[static_cast<std::size_t>(slot)])
          << c.name << ": block " << b << ", slot " << slot;
    }
    ASSERT_TRUE(std::ranges::equal(WorkAreaOf(batched).Bytes(), WorkAreaOf(plain).Bytes()))
        << c.name << ": work area after block " << b;
  }
  const StepBatchCounts counts = StepBatchCountsOf(batched);
  EXPECT_EQ(counts.from_batch + counts.by_kernel, static_cast<uint64_t>(kBlocks)) << c.name;
  // Most steps come from batches; what the look ahead got wrong was noticed.
  EXPECT_GT(counts.from_batch, static_cast<uint64_t>(kBlocks) / 2) << c.name;
  const bool wrong = c.volume_change_block >= 0 || c.image_change_block >= 0;
  EXPECT_EQ(counts.mismatches > 0, wrong) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StepBatchTest,
    testing::Values(Case{"12 patterns, all told", 12, -1, 0, -1}, Case{"one pattern", 1, -1, 0, -1},
                    Case{"five patterns, volume change", 5, 250, 0, -1},
                    Case{"12 patterns, volume change", 12, 100, 0, -1},
                    Case{"8 patterns, input ends early", 8, -1, 700 * kBlock + 100, -1},
                    Case{"12 patterns, image changes", 12, -1, 0, 200}),
    [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

TEST(StepBatch, NothingToldMeansEveryStepRunsTheKernel) {
  test_support::StubPc pc;  // tells nothing, as for a live input
  Program program(pc);
  std::mt19937_64 random(0x57E9'1000u);
  std::vector<uint8_t> start_area(kWorkAreaBytes);
  test_support::FillRandom(start_area, random);
  Prepare(program, start_area);
  const std::vector<int16_t> input = Noise(20 * kBlock, random);
  for (int b = 0; b < 20; ++b) {
    Capture(program, std::span(input).subspan(static_cast<std::size_t>(b) * kBlock, kBlock));
    RunStepKernel(program, 12);
  }
  const StepBatchCounts counts = StepBatchCountsOf(program);
  EXPECT_EQ(counts.batches, 0u);
  EXPECT_EQ(counts.by_kernel, 20u);
}

}  // namespace
}  // namespace sonotrace
