// The batched correlation against the chosen kernel, in turns on the same machine moment:
// one turn computes a full batch (440 calls) and runs the kernel 16 times; the counters give
// microseconds per block of each and their ratio. BM_ModularTransform times one transform.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <random>
#include <vector>

#include "engine/batch_correlation.h"
#include "engine/bit_count.h"
#include "engine/kernels/registry.h"
#include "engine/modular_transform.h"

namespace sonotrace {
namespace {

// Both sides get the same pattern count and the same image bytes, and each turn times them back to
// back, so a change in the processor's speed weighs on both sums and largely cancels in the ratio.
void BM_BatchAgainstKernelInTurns(benchmark::State& state) {
  const int patterns = static_cast<int>(state.range(0));
  std::mt19937_64 random(0xBA7C'BE7C);
  std::vector<uint8_t> stream(BatchCorrelation::StreamBytes(BatchCorrelation::kMaxCalls));
  for (uint8_t& byte : stream) byte = static_cast<uint8_t>(random());
  alignas(64) std::array<uint8_t, kWorkAreaBytes> area{};
  for (uint8_t& byte : area) byte = static_cast<uint8_t>(random());
  // A view of the work area just past its sign window, not a copy: the kernel is given the same
  // area, so both sides work on the same images.
  const std::span<const uint8_t> images(area.data() + kSignWindowBytes, kImageCount * kImageBytes);
  BitCountTable table{};
  FillBitCountTable(table);
  kernels::SlotStatsBlock stats{};
  BatchCorrelation batch;
  // Handing over the images stays outside the loop, so its cost is not part of batch_us.
  batch.SetImages(patterns, images);
  using Clock = std::chrono::steady_clock;
  Clock::duration batch_time{};
  Clock::duration kernel_time{};
  long batch_blocks = 0;
  long kernel_blocks = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    batch.Compute(stream, BatchCorrelation::kMaxCalls);
    benchmark::DoNotOptimize(batch.StatsOfCall(0));
    batch_time += Clock::now() - t0;
    // One Compute covers kMaxCalls blocks, so the total grows by that many; the kernel's total
    // grows by 16, one for each run.
    batch_blocks += BatchCorrelation::kMaxCalls;
    t0 = Clock::now();
    for (int i = 0; i < 16; ++i) {
      kernels::ActiveKernelVariant().run(patterns, WorkAreaSpan(area), table, stats);
      benchmark::ClobberMemory();
    }
    kernel_time += Clock::now() - t0;
    kernel_blocks += 16;
  }
  const auto us = [](Clock::duration d, long blocks) {
    return std::chrono::duration<double, std::micro>(d).count() / static_cast<double>(blocks);
  };
  state.counters["batch_us"] = us(batch_time, batch_blocks);
  state.counters["kernel_us"] = us(kernel_time, kernel_blocks);
  // Above 1 the batch is cheaper per block: 6 us for the kernel against 2 us for the batch gives
  // 3.
  state.counters["kernel_over_batch"] =
      us(kernel_time, kernel_blocks) / us(batch_time, batch_blocks);
  state.SetLabel(std::string("kernel ") + std::string(kernels::ActiveKernelVariant().name) +
                 (ModularTransform::UsesAvx2() ? ", transform avx2" : ", transform scalar"));
}
BENCHMARK(BM_BatchAgainstKernelInTurns)
    ->Arg(1)
    ->Arg(5)
    ->Arg(12)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_ModularTransform(benchmark::State& state) {
  const ModularTransform transform(BatchCorrelation::kTransformSize);
  std::vector<uint32_t> values(transform.size(), 1);
  for (auto _ : state) {
    // The values are not refilled between rounds, so each transform after the first starts from
    // what the one before left there.
    transform.Forward(values);
    benchmark::DoNotOptimize(values.data());
  }
}
BENCHMARK(BM_ModularTransform)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sonotrace
