// Every kernel implementation this processor can run, compared in one run: one Google
// Benchmark per implementation and size, and BM_KernelsInTurns, which times all of them in
// turns on the same input so that the ratios hold on a machine whose speed changes from one
// moment to the next (counters: us per block of each, and each one's ratio to the reference
// and to avx2). The same for the image-set counts of the extra views (BM_ImageSet,
// BM_ImageSetInTurns), per image per block and for the 180 images of one live stream with
// every view (12 patterns x 3 views x 5 speeds).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "engine/bit_count.h"
#include "engine/image_set_kernel.h"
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

// The images of one live stream with every view on: 12 patterns x 3 views x 5 speeds.
constexpr int kLiveStreamImages = 12 * 3 * 5;
constexpr double kBlockMicroseconds = 1e6 / 24;  // one comparison step of real time

// A random SignWindow, `count` random images and masks of whole turns (as the masked view
// makes them), and 64 random heads.
struct ImageSetInput {
  explicit ImageSetInput(int count)
      : images(static_cast<std::size_t>(count) * kImageBytes),
        masks(images.size()),
        stats(static_cast<std::size_t>(count)) {
    std::mt19937_64 random(0xBE7C'0002);
    for (uint8_t& byte : sign_window) byte = static_cast<uint8_t>(random());
    for (uint8_t& byte : images) byte = static_cast<uint8_t>(random());
    for (std::size_t turn = 0; turn < masks.size() / 32; ++turn) {
      std::fill_n(masks.begin() + static_cast<std::ptrdiff_t>(32 * turn), 32,
                  random() % 3 == 0 ? 0x00 : 0xFF);
    }
    for (auto& head : heads) {
      for (uint8_t& byte : head) byte = static_cast<uint8_t>(random());
    }
  }
  ImageSet Set(bool masked, std::size_t count) const {
    const std::size_t bytes = count * kImageBytes;
    return ImageSet{
        std::span(images).first(bytes),
        masked ? std::span<const uint8_t>(masks).first(bytes) : std::span<const uint8_t>()};
  }
  void NextHead(std::size_t call) {
    const auto& head = heads[call % heads.size()];
    std::copy(head.begin(), head.end(), sign_window.begin());
  }
  alignas(64) std::array<uint8_t, kSignWindowBytes> sign_window{};
  std::vector<uint8_t> images;
  std::vector<uint8_t> masks;
  std::array<std::array<uint8_t, kHeadBytes>, 64> heads{};
  std::vector<SlotStats> stats;
};

// Arguments: images, masked (0 or 1). Counters: the time per image of one block.
void RunImageSetVariant(benchmark::State& state, const kernels::KernelVariant& variant) {
  if (!kernels::IsSupported(variant)) {
    return state.SkipWithError("this processor lacks the kernel's features");
  }
  const int count = static_cast<int>(state.range(0));
  const bool masked = state.range(1) != 0;
  ImageSetInput input(count);
  const ImageSet set = input.Set(masked, static_cast<std::size_t>(count));
  std::size_t call = 0;
  for (auto _ : state) {
    input.NextHead(call++);
    variant.count_image_set(SignWindowSpan(input.sign_window), set, CountKind::kDifferences,
                            input.stats);
    benchmark::DoNotOptimize(input.stats.data());
    benchmark::ClobberMemory();
  }
  state.counters["per_image"] = benchmark::Counter(
      count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(std::string(variant.name) + (masked ? " masked" : "") +
                 (&variant == &kernels::ActiveKernelVariant() ? " (chosen)" : ""));
}

const bool kImageSetsRegistered = [] {
  for (const kernels::KernelVariant& variant : kernels::KernelVariants()) {
    auto* benchmark = benchmark::RegisterBenchmark(
        ("BM_ImageSet/" + std::string(variant.name)).c_str(),
        [&variant](benchmark::State& state) { RunImageSetVariant(state, variant); });
    benchmark->ArgNames({"images", "masked"})->Unit(benchmark::kMicrosecond);
    // The reference takes milliseconds per image: one image is enough to know its cost.
    for (const int count : variant.name == "reference"
                               ? std::vector<int>{1}
                               : std::vector<int>{1, 12, kLiveStreamImages}) {
      benchmark->Args({count, 0})->Args({count, 1});
    }
  }
  return true;
}();

// Every supported image-set count on the live stream's images in turns, with the
// reference (on one image: it is linear in the images) and the comparison's chosen kernel
// on the 12 Slots, so that the ratios come from one run. Argument: masked (0 or 1).
// Counters, per variant: us per block for the 180 images, ns per image per block, the ratio
// per image to the reference and to the comparison kernel's cost per Slot image, and the
// share of real time (a block is 1/24 s) the 180 images take.
void BM_ImageSetInTurns(benchmark::State& state) {
  const bool masked = state.range(0) != 0;
  std::vector<const kernels::KernelVariant*> variants;
  for (const kernels::KernelVariant& variant : kernels::KernelVariants()) {
    if (kernels::IsSupported(variant)) variants.push_back(&variant);
  }
  using Clock = std::chrono::steady_clock;
  std::vector<Clock::duration> times(variants.size());
  std::vector<double> image_blocks(variants.size());
  Clock::duration comparison_time{};
  double comparison_image_blocks = 0;
  ImageSetInput input(kLiveStreamImages);
  KernelInput comparison;
  const kernels::KernelVariant& chosen = kernels::ActiveKernelVariant();
  std::size_t turn = 0;
  for (auto _ : state) {
    for (std::size_t v = 0; v < variants.size(); ++v) {
      const bool reference = variants[v]->name == "reference";
      const std::size_t count = reference ? 1 : kLiveStreamImages;
      const ImageSet set = input.Set(masked, count);
      const auto t0 = Clock::now();
      input.NextHead(turn);
      variants[v]->count_image_set(SignWindowSpan(input.sign_window), set, CountKind::kDifferences,
                                   input.stats);
      benchmark::ClobberMemory();
      times[v] += Clock::now() - t0;
      image_blocks[v] += static_cast<double>(count);
    }
    const auto t0 = Clock::now();
    for (int i = 0; i < 4; ++i) {
      comparison.NextHead(turn + static_cast<std::size_t>(i));
      chosen.run(12, WorkAreaSpan(comparison.area.bytes), comparison.table, comparison.stats);
      benchmark::ClobberMemory();
    }
    comparison_time += Clock::now() - t0;
    comparison_image_blocks += 4 * 12;
    ++turn;
  }
  auto ns_per_image = [](Clock::duration time, double count) {
    return std::chrono::duration<double, std::nano>(time).count() / count;
  };
  double reference_ns = 0;
  for (std::size_t v = 0; v < variants.size(); ++v) {
    if (variants[v]->name == "reference") reference_ns = ns_per_image(times[v], image_blocks[v]);
  }
  const double comparison_ns = ns_per_image(comparison_time, comparison_image_blocks);
  state.counters["comparison_" + std::string(chosen.name) + "_ns_per_image"] = comparison_ns;
  for (std::size_t v = 0; v < variants.size(); ++v) {
    const std::string name(variants[v]->name);
    const double ns = ns_per_image(times[v], image_blocks[v]);
    state.counters[name + "_ns_per_image"] = ns;
    if (name == "reference") continue;
    const double live_us = ns * kLiveStreamImages / 1000;
    state.counters[name + "_us_180"] = live_us;
    state.counters[name + "_real_time_share"] = live_us / kBlockMicroseconds;
    if (reference_ns > 0) state.counters[name + "_x_ref"] = reference_ns / ns;
    state.counters[name + "_x_comparison"] = comparison_ns / ns;
  }
  state.SetLabel(masked ? "masked" : "no masks");
}
BENCHMARK(BM_ImageSetInTurns)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace sonotrace
