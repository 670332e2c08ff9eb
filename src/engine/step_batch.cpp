#include "engine/step_batch.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/batch_correlation.h"
#include "engine/bit_count.h"
#include "engine/kernel.h"
#include "engine/kernels/shifted_windows.h"
#include "engine/sample_bytes.h"
#include "engine/slope_bits.h"
#include "engine/smoothing.h"
#include "engine/work_area.h"

namespace sonotrace {
namespace {

constexpr int kSlopeGroupsPerBlock = kBlockSamples / kSamplesPerSlopeGroup;  // 16
static_assert(kSlopeGroupsPerBlock * 2 == static_cast<int>(kHeadBytes));
// Fewer coming blocks than this are not worth a transform (the last seconds of an input).
constexpr int kMinBlocksAhead = 8;
// After a batch that served no step beyond its first, the next try waits this many steps,
// doubling up to the limit: a case the prediction misses every time then costs at most one
// transform per kMaxBackoffSteps steps.
constexpr int kMaxBackoffSteps = 256;

class StepBatch final : public StepsAhead {
 public:
  StepBatch()
      : samples_(static_cast<std::size_t>(BatchCorrelation::kMaxCalls - 1) * kBlockSamples) {}

  // Serves the step from the batch if it is the one the batch expects next and its inputs
  // are the ones the batch assumed; otherwise drops the batch. Whether it served.
  bool Serve(const WorkArea& area, int kernel, const BitCountTable& table,
             kernels::SlotStatsBlock& stats) {
    if (next_call_ < 0) return false;
    const int g = next_call_;
    const bool same = kernel == correlation_.kernel() &&
                      (kernel != 1 || table == StandardTable()) &&
                      std::memcmp(area.SignWindow().data(),
                                  stream_.data() + static_cast<std::size_t>(g) * kHeadBytes,
                                  kSignWindowBytes) == 0 &&
                      std::memcmp(area.Image(1).data(), correlation_.images().data(),
                                  correlation_.images().size()) == 0;
    if (!same) {
      ++counts_.mismatches;
      // Missed at once: the prediction does not hold here; wait longer before the next try.
      if (g >= correlation_.calls() - 2) {
        backoff_ = std::min(kMaxBackoffSteps, std::max(1, 2 * backoff_));
      } else {
        backoff_ = 0;
      }
      wait_ = backoff_;
      next_call_ = -1;
      return false;
    }
    const kernels::SlotStatsBlock& computed = correlation_.StatsOfCall(g);
    std::copy_n(computed.begin(), kernel, stats.begin());
    kernels::FinishMoves(area.SignWindow().data());
    next_call_ = g - 1;  // exhausted at -1: the next step builds again
    ++counts_.from_batch;
    return true;
  }

  // Builds a batch from the present SignWindow and the coming samples, when they are there.
  void TryBuild(Program& program, const WorkArea& area, int kernel) {
    if (wait_ > 0) {
      --wait_;
      return;
    }
    const std::size_t told = program.pc.CaptureLookahead(samples_);
    const int ahead = static_cast<int>(told / kBlockSamples);
    if (ahead < kMinBlocksAhead) {
      wait_ = kMinBlocksAhead;  // the input ends or cannot be told: look again later
      return;
    }
    const int calls = ahead + 1;
    stream_.resize(BatchCorrelation::StreamBytes(calls));
    // The present SignWindow last; each coming block's head 32 bytes before the one after it.
    std::copy_n(area.SignWindow().data(), kSignWindowBytes,
                stream_.data() + static_cast<std::size_t>(ahead) * kHeadBytes);
    ConditioningState state = program.conditioning;
    std::array<uint8_t, 2 * kBlockSamples> block{};
    for (int j = 1; j <= ahead; ++j) {
      const int16_t* samples = samples_.data() + static_cast<std::size_t>(j - 1) * kBlockSamples;
      for (int k = 0; k < kBlockSamples; ++k) {
        StoreWord(block.data() + 2 * k, static_cast<uint16_t>(samples[k]));
      }
      SmoothBlock(state, block);
      MakeSlopeBits(
          state, block, kSlopeGroupsPerBlock,
          std::span<uint8_t>(stream_.data() + static_cast<std::size_t>(ahead - j) * kHeadBytes,
                             kHeadBytes));
    }
    correlation_.SetImages(
        kernel, std::span<const uint8_t>(area.Image(1).data(),
                                         static_cast<std::size_t>(kernel) * kImageBytes));
    correlation_.Compute(stream_, calls);
    next_call_ = ahead;
    ++counts_.batches;
  }

  StepBatchCounts& counts() { return counts_; }
  const StepBatchCounts& counts() const { return counts_; }

 private:
  static const BitCountTable& StandardTable() {
    static const BitCountTable table = [] {
      BitCountTable filled{};
      FillBitCountTable(filled);
      return filled;
    }();
    return table;
  }

  BatchCorrelation correlation_;
  std::vector<int16_t> samples_;
  std::vector<uint8_t> stream_;
  int next_call_ = -1;  // the stream call the next step should be; -1: no batch
  int backoff_ = 0;
  int wait_ = 0;
  StepBatchCounts counts_;
};

StepBatch& BatchOf(Program& program) {
  if (!program.steps_ahead) program.steps_ahead = std::make_unique<StepBatch>();
  return static_cast<StepBatch&>(*program.steps_ahead);
}

}  // namespace

void RunStepKernel(Program& program, uint8_t patterns) {
  const int kernel = kernels::KernelPatterns(patterns);
  const WorkArea area = WorkAreaOf(program);
  StepBatch& batch = BatchOf(program);
  kernels::SlotStatsBlock& stats = program.comparison.slot_stats;
  const BitCountTable& table = program.conditioning.bit_count_table;
  if (batch.Serve(area, kernel, table, stats)) return;
  batch.TryBuild(program, area, kernel);
  if (batch.Serve(area, kernel, table, stats)) return;
  ++batch.counts().by_kernel;
  RunKernel(program, patterns);
}

StepBatchCounts StepBatchCountsOf(const Program& program) {
  if (!program.steps_ahead) return {};
  return static_cast<const StepBatch&>(*program.steps_ahead).counts();
}

}  // namespace sonotrace
