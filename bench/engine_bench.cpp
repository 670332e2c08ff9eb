// The comparison engine's hot paths (the kernels alone are in kernels_bench.cpp): one whole
// comparison step (conditioning a block, the kernel, the scoring) on the virtual PC, and
// the program's own benchmark on the virtual PC with host time.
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
#include "host/run/system_host_time.h"
#include "platform/machine.h"

namespace sonotrace {
namespace {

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
