// The comparison screen's share of a turn: one AdvanceDiagrams on the assembled PC, every
// eighth turn with its byte copies and the jumps between the strip copies now and then.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "host/run/system_host_time.h"
#include "platform/assembled_pc.h"
#include "program/program.h"
#include "screens/comparison_screen.h"
#include "screens/diagrams.h"
#include "ui/graphics_screen.h"

namespace sonotrace {
namespace {

platform::AssembledPcConfig BenchConfig() {
  platform::AssembledPcConfig config;
  config.machine.time_mode = platform::TimeMode::kVirtual;
  config.machine.host_time = &host::SystemTime();
  config.machine.rtc_start = platform::CivilTime{2024, 3, 15, 12, 0, 0};
  config.machine.dos_directory = std::filesystem::temp_directory_path();
  return config;
}

void SetUp(Program& program, uint8_t slots) {
  program.hardware.mmx_present = 1;
  program.settings.compare_count = slots;
  for (uint8_t k = 0; k < slots; ++k) program.settings.compare_numbers[k] = k + 1;
  EnterGraphicsScreen(program);
  SetUpComparisonScreen(program);
}

void BM_AdvanceDiagrams(benchmark::State& state) {
  platform::AssembledPc pc(BenchConfig());
  Program program(pc.machine());
  SetUp(program, static_cast<uint8_t>(state.range(0)));
  uint32_t turn = 0;
  for (auto _ : state) {
    for (int k = 0; k < kMaxSlots; ++k) {
      program.comparison.slot_levels[k].likeness = static_cast<uint8_t>((turn + 7 * k) % 55);
    }
    AdvanceDiagrams(program);
    ++turn;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AdvanceDiagrams)->Arg(1)->Arg(12);

}  // namespace
}  // namespace sonotrace
