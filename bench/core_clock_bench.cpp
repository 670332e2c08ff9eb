// The core's clock as it runs: a chain of dependent additions, one per cycle on every x86-64
// core of the last decade, timed over a few million links. The counter `ghz` is the clock the
// figures of docs/PERFORMANCE.md are quoted at (a turbo clock changes with load and over a
// run: measure it in the same session as the figures). Timed in the thread's processor time,
// so that a shared machine's preemptions do not count as cycles.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>

namespace sonotrace {
namespace {

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_CoreClock(benchmark::State& state) {
  constexpr uint64_t kLinks = 1 << 24;
  double seconds = 0;
  uint64_t links = 0;
  for (auto _ : state) {
    uint64_t x = 0;
    const double t0 = ThreadSeconds();
#if defined(__x86_64__)
    // Eight additions per round, each waiting for the one before; the loop's own counter
    // runs in parallel with them.
    for (uint64_t i = 0; i < kLinks / 8; ++i) {
      asm volatile(
          "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
          "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
          : "+r"(x));
    }
#else
    for (uint64_t i = 0; i < kLinks; ++i) {
      asm volatile("" : "+r"(x));
      ++x;
    }
#endif
    seconds += ThreadSeconds() - t0;
    links += kLinks;
    benchmark::DoNotOptimize(x);
  }
  state.counters["ghz"] = static_cast<double>(links) / seconds / 1e9;
}
BENCHMARK(BM_CoreClock)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);

}  // namespace
}  // namespace sonotrace
