// The cost of the machine's own work on the program's hot paths: a port access (events,
// the host-poll check, interrupt delivery), the precise-timer reading, and an idle round
// with file input.
#include <benchmark/benchmark.h>

#include "host/run/system_host_time.h"
#include "platform/machine.h"

namespace {

using sonotrace::platform::Machine;
using sonotrace::platform::MachineConfig;
using sonotrace::platform::TimeMode;

MachineConfig BenchConfig(TimeMode mode) {
  MachineConfig config;
  config.time_mode = mode;
  config.host_time = &sonotrace::host::SystemTime();
  config.rtc_start = sonotrace::platform::CivilTime{2024, 1, 1, 0, 0, 0};
  return config;
}

void BM_PortRead(benchmark::State& state) {
  Machine machine(BenchConfig(TimeMode::kFile));
  for (auto _ : state) benchmark::DoNotOptimize(machine.In(0x21));
}
BENCHMARK(BM_PortRead);

void BM_PreciseTimeReading(benchmark::State& state) {
  Machine m(BenchConfig(TimeMode::kFile));
  m.Out(0x43, 0x34);
  m.Out(0x40, 0);
  m.Out(0x40, 0);
  for (auto _ : state) {
    m.DisableInterrupts();
    m.Out(0x20, 0x0A);
    m.Out(0x43, 0x00);
    const uint8_t irr = m.In(0x20);
    const uint8_t low = m.In(0x40);
    const uint8_t high = m.In(0x40);
    const uint8_t mask = m.In(0x21);
    m.Out(0x21, 0xFF);
    const uint16_t ticks = m.ReadWord(0x46C);
    m.Out(0x21, mask);
    m.EnableInterrupts();
    benchmark::DoNotOptimize(irr + low + high + ticks);
  }
}
BENCHMARK(BM_PreciseTimeReading);

void BM_IdleRoundFileInput(benchmark::State& state) {
  Machine machine(BenchConfig(TimeMode::kFile));
  for (auto _ : state) machine.Idle();
  state.counters["machine_s"] =
      static_cast<double>(machine.Now()) / sonotrace::platform::kNanosPerSecond;
}
BENCHMARK(BM_IdleRoundFileInput);

}  // namespace
