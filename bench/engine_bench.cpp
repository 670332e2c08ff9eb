// The comparison engine's hot paths: every kernel implementation for 1, 5, 8 and 12
// patterns, one whole comparison step (conditioning a block, the kernel, the scoring) on
// the virtual PC, and the program's own benchmark on the virtual PC with host time.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <random>
#include <vector>

#include "engine/benchmark.h"
#include "engine/bit_count.h"
#include "engine/comparison_step.h"
#include "engine/kernels/registry.h"
#include "engine/noise.h"
#include "engine/slope_bits.h"
#include "engine/smoothing.h"
#include "engine/work_area.h"
#include "host/system_host_time.h"
#include "platform/machine.h"

namespace sonotrace {
namespace {

struct alignas(64) Area {
  std::array<uint8_t, kWorkAreaBytes> bytes{};
};

// A work area of random bits and 64 random heads, one for each call, as capture gives.
struct KernelInput {
  KernelInput() {
    std::mt19937_64 random(0xBE7C'0001);
    for (uint8_t& byte : area.bytes) byte = static_cast<uint8_t>(random());
    for (auto& head : heads) {
      for (uint8_t& byte : head) byte = static_cast<uint8_t>(random());
    }
    FillBitCountTable(table);
  }
  void NextHead(std::size_t call) {
    std::copy(heads[call % heads.size()].begin(), heads[call % heads.size()].end(),
              area.bytes.begin());
  }
  Area area;
  std::array<std::array<uint8_t, kHeadBytes>, 64> heads{};
  BitCountTable table{};
  kernels::SlotStatsBlock stats{};
};

void RunVariant(benchmark::State& state, const kernels::KernelVariant& variant) {
  const int patterns = static_cast<int>(state.range(0));
  KernelInput input;
  std::size_t call = 0;
  for (auto _ : state) {
    input.NextHead(call++);
    variant.run(patterns, WorkAreaSpan(input.area.bytes), input.table, input.stats);
    benchmark::DoNotOptimize(input.stats);
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(variant.name));
}

void BM_KernelReference(benchmark::State& state) {
  RunVariant(state, *kernels::FindKernelVariant("reference"));
}
void BM_KernelFast(benchmark::State& state) { RunVariant(state, kernels::ActiveKernelVariant()); }
void BM_KernelPopcnt(benchmark::State& state) {
  const kernels::KernelVariant& v = *kernels::FindKernelVariant("popcnt");
  if (!kernels::IsSupported(v)) return state.SkipWithError("no POPCNT");
  RunVariant(state, v);
}
void BM_KernelPortable(benchmark::State& state) {
  RunVariant(state, *kernels::FindKernelVariant("portable"));
}

BENCHMARK(BM_KernelReference)->Arg(1)->Arg(5)->Arg(8)->Arg(12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KernelFast)->Arg(1)->Arg(5)->Arg(8)->Arg(12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KernelPopcnt)->Arg(1)->Arg(5)->Arg(8)->Arg(12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KernelPortable)->Arg(1)->Arg(5)->Arg(8)->Arg(12)->Unit(benchmark::kMicrosecond);

// The two 12-pattern kernels timed in turns within one run; the counter is the ratio.
void BM_FastOverReference12(benchmark::State& state) {
  const kernels::KernelVariant& reference = *kernels::FindKernelVariant("reference");
  const kernels::KernelVariant& fast = kernels::ActiveKernelVariant();
  KernelInput input;
  using Clock = std::chrono::steady_clock;
  Clock::duration reference_time{};
  Clock::duration fast_time{};
  std::size_t call = 0;
  for (auto _ : state) {
    input.NextHead(call);
    const auto t0 = Clock::now();
    reference.run(12, WorkAreaSpan(input.area.bytes), input.table, input.stats);
    const auto t1 = Clock::now();
    input.NextHead(call++);
    for (int i = 0; i < 16; ++i) {
      fast.run(12, WorkAreaSpan(input.area.bytes), input.table, input.stats);
      benchmark::ClobberMemory();
    }
    const auto t2 = Clock::now();
    reference_time += t1 - t0;
    fast_time += (t2 - t1) / 16;
  }
  state.counters["speedup"] =
      static_cast<double>(reference_time.count()) / static_cast<double>(fast_time.count());
  state.SetLabel(std::string(fast.name) + " over reference");
}
BENCHMARK(BM_FastOverReference12)->Unit(benchmark::kMillisecond)->MinTime(2.0);

platform::MachineConfig BenchMachineConfig(platform::TimeMode mode) {
  platform::MachineConfig config;
  config.time_mode = mode;
  config.host_time = &sonotrace::host::SystemTime();
  config.rtc_start = platform::CivilTime{2024, 3, 15, 12, 0, 0};
  return config;
}

// One comparison step as the loop runs it for 12 patterns: the capture handler's
// conditioning of a block into the head, the kernel, the Likeness of every Slot.
void BM_ComparisonStep12(benchmark::State& state) {
  platform::Machine machine(BenchMachineConfig(platform::TimeMode::kVirtual));
  Program program(machine);
  FillBitCountTable(program);
  const WorkArea area = WorkAreaOf(program);
  FillWithNoise(program, area.Bytes(), kWorkAreaBytes / 2);
  program.comparison.step_variant = StepVariant::kTwelve;
  program.settings.compare_count = 12;
  std::mt19937 random(0xBE7C'0002);
  std::vector<uint8_t> block(2 * kBlockSamples);
  for (uint8_t& byte : block) byte = static_cast<uint8_t>(random());
  unsigned likeness_total = 0;
  for (auto _ : state) {
    SmoothBlock(program, block);
    MakeSlopeBits(program, block, kBlockSamples / kSamplesPerSlopeGroup, area.Head());
    RunComparisonStep(program, [&](uint8_t, uint8_t likeness) { likeness_total += likeness; });
  }
  benchmark::DoNotOptimize(likeness_total);
  state.SetLabel(std::string(kernels::ActiveKernelVariant().name));
}
BENCHMARK(BM_ComparisonStep12)->Unit(benchmark::kMicrosecond);

// The program's own measurement (RunBenchmark) on the virtual PC in file time, where
// machine time is host time while the program computes: the counters are the table.
void BM_RunBenchmarkOnMachine(benchmark::State& state) {
  platform::Machine machine(BenchMachineConfig(platform::TimeMode::kFile));
  Program program(machine);
  PerformanceTable table{};
  std::array<double, 12> totals{};
  int runs = 0;
  for (auto _ : state) {
    table = RunBenchmarkReport(program);
    for (std::size_t i = 0; i < table.size(); ++i) totals[i] += table[i];
    ++runs;
  }
  for (int n : {1, 5, 8, 12}) {
    state.counters["percent_" + std::to_string(n)] = totals[n - 1] / runs;
  }
  state.SetLabel(std::string(kernels::ActiveKernelVariant().name));
}
BENCHMARK(BM_RunBenchmarkOnMachine)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sonotrace
