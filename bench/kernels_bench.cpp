// Every kernel implementation this processor can run, compared in one run: one Google
// Benchmark per implementation and size, and BM_KernelsInTurns, which times all of them in
// turns on the same input so that the ratios hold on a machine whose speed changes from one
// moment to the next (counters: us per block of each, and each one's ratio to the reference
// and to avx2).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "engine/bit_count.h"
#include "engine/kernels/registry.h"
#include "engine/work_area.h"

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
  if (!kernels::IsSupported(variant)) {
    return state.SkipWithError("this processor lacks the kernel's features");
  }
  const int patterns = static_cast<int>(state.range(0));
  KernelInput input;
  std::size_t call = 0;
  for (auto _ : state) {
    input.NextHead(call++);
    variant.run(patterns, WorkAreaSpan(input.area.bytes), input.table, input.stats);
    benchmark::DoNotOptimize(input.stats);
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(variant.name) +
                 (&variant == &kernels::ActiveKernelVariant() ? " (chosen)" : ""));
}

const bool kRegistered = [] {
  for (const kernels::KernelVariant& variant : kernels::KernelVariants()) {
    benchmark::RegisterBenchmark(
        ("BM_Kernel/" + std::string(variant.name)).c_str(),
        [&variant](benchmark::State& state) { RunVariant(state, variant); })
        ->Arg(1)
        ->Arg(5)
        ->Arg(8)
        ->Arg(12)
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

// All supported kernels in turns: each turn runs every one on the same head, the fast ones
// 16 times and the reference once, and the times are summed per kernel.
void BM_KernelsInTurns(benchmark::State& state) {
  const int patterns = static_cast<int>(state.range(0));
  std::vector<const kernels::KernelVariant*> variants;
  for (const kernels::KernelVariant& variant : kernels::KernelVariants()) {
    if (kernels::IsSupported(variant)) variants.push_back(&variant);
  }
  using Clock = std::chrono::steady_clock;
  std::vector<Clock::duration> times(variants.size());
  std::vector<long> calls(variants.size());
  KernelInput input;
  std::size_t turn = 0;
  for (auto _ : state) {
    for (std::size_t v = 0; v < variants.size(); ++v) {
      const int repeats = variants[v]->name == "reference" ? 1 : 16;
      const auto t0 = Clock::now();
      for (int i = 0; i < repeats; ++i) {
        input.NextHead(turn + static_cast<std::size_t>(i));
        variants[v]->run(patterns, WorkAreaSpan(input.area.bytes), input.table, input.stats);
        benchmark::ClobberMemory();
      }
      times[v] += Clock::now() - t0;
      calls[v] += repeats;
    }
    ++turn;
  }
  auto us_per_block = [&](std::string_view name) {
    for (std::size_t v = 0; v < variants.size(); ++v) {
      if (variants[v]->name == name) {
        return std::chrono::duration<double, std::micro>(times[v]).count() /
               static_cast<double>(calls[v]);
      }
    }
    return 0.0;
  };
  const double reference = us_per_block("reference");
  const double avx2 = us_per_block("avx2");
  for (const kernels::KernelVariant* variant : variants) {
    const std::string name(variant->name);
    const double us = us_per_block(name);
    state.counters[name + "_us"] = us;
    if (name != "reference") state.counters[name + "_x_ref"] = reference / us;
    if (avx2 > 0 && name != "avx2") state.counters[name + "_x_avx2"] = avx2 / us;
  }
}
BENCHMARK(BM_KernelsInTurns)
    ->Arg(1)
    ->Arg(5)
    ->Arg(8)
    ->Arg(12)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
}  // namespace sonotrace
