#include "engine/benchmark.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/bit_count.h"
#include "engine/kernel.h"
#include "engine/kernels/registry.h"
#include "engine/noise.h"
#include "engine/precise_timer.h"
#include "engine/slope_bits.h"
#include "engine/smoothing.h"
#include "engine/work_area.h"

namespace sonotrace {
namespace {

constexpr uint32_t kCpuidMmxBit = 1u << 23;
constexpr std::size_t kWindowWords = kWindowBytes / 2;  // 1152
constexpr std::size_t kImageWords = kImageBytes / 2;    // 1152
constexpr std::size_t kBlockBytes = 2 * kBlockSamples;  // the first half of the buffer

// One turn as the capture handler and the comparison step do it, without the scoring.
void Turn(Program& program, uint8_t patterns) {
  const std::span<uint8_t> block = program.pc.Ram(kCompareDmaBufferAddress, kBlockBytes);
  SmoothBlock(program, block);
  MakeSlopeBits(program, block, kBlockSamples / kSamplesPerSlopeGroup, WorkAreaOf(program).Head());
  RunKernel(program, patterns);
}

uint16_t MeasureKernel(Program& program, uint8_t patterns) {
  program.timing.turn_start_time = ReadPreciseTime(program);
  Turn(program, patterns);
  return PerformancePercent(program);
}

// A true margin is measured over at least kTrueMarginClocks timer clocks (one BIOS tick,
// 55 ms), or this many turns. The time is read after every turn, as a comparison reads it: the
// BIOS counts a tick only when its interrupt is taken, and a reading a tick or more after
// the last would lose those ticks. Summed over many turns, a turn shorter than one clock
// still counts its share.
constexpr uint64_t kMaxTrueMarginTurns = 1u << 20;
// The turns first timed to know a typical one; a later turn that takes more than four times
// as long, and more than a few clocks beyond it, was held up by something else on the
// computer (or read across a tick the BIOS had not counted yet, or seems to end before it
// began) and is left out, so the figure is the processor's, not the host's load.
constexpr std::size_t kProbeTurns = 255;
constexpr uint32_t kHeldUpFactor = 4;
constexpr uint32_t kHeldUpSlackClocks = 16;

double MeasureTrueMargin(Program& program, uint8_t patterns, uint32_t min_clocks) {
  PreciseTime last = ReadPreciseTime(program);
  auto timed_turn = [&] {
    Turn(program, patterns);
    const PreciseTime now = ReadPreciseTime(program);
    const uint32_t turn_clocks = now - last;  // modulo 2^32, as a turn's own reading
    last = now;
    return turn_clocks;
  };
  std::array<uint32_t, kProbeTurns> probe{};
  for (uint32_t& clocks : probe) clocks = timed_turn();
  std::nth_element(probe.begin(), probe.begin() + kProbeTurns / 2, probe.end());
  const uint32_t typical = std::min<uint32_t>(probe[kProbeTurns / 2], 65'535);
  const uint32_t longest = std::max(kHeldUpFactor * typical, typical + kHeldUpSlackClocks);

  uint64_t elapsed = 0;
  uint64_t turns = 0;
  for (uint64_t tried = 0; elapsed < min_clocks && tried < kMaxTrueMarginTurns; ++tried) {
    const uint32_t turn_clocks = timed_turn();
    if (turn_clocks > longest) continue;
    elapsed += turn_clocks;
    ++turns;
  }
  if (elapsed == 0) return kPercentForNoTime;
  return static_cast<double>(kPercentNumerator) * static_cast<double>(turns) /
             static_cast<double>(elapsed) -
         kPercentMargin;
}

// Untimed turns before `--benchmark` measures, so that its first entry (1 to 5 patterns) is
// not the one that pays for cold caches, first page touches and a processor still
// raising its clock.
constexpr int kWarmUpTurns = 64;

void WarmUp(Program& program) {
  FillBitCountTable(program);
  const std::span<uint8_t> block = program.pc.Ram(kCompareDmaBufferAddress, kBlockBytes);
  const uint8_t patterns = program.hardware.mmx_present != 0 ? 12 : 1;
  for (int turn = 0; turn < kWarmUpTurns; ++turn) {
    SmoothBlock(program, block);
    MakeSlopeBits(program, block, kBlockSamples / kSamplesPerSlopeGroup,
                  WorkAreaOf(program).Head());
    RunKernel(program, patterns);
  }
}

}  // namespace

void RunBenchmark(Program& program) {
  StartPreciseTimer(program);
  FillBitCountTable(program);
  const WorkArea work_area = WorkAreaOf(program);
  FillWithNoise(program, work_area.Window(), kWindowWords);
  FillWithNoise(program, work_area.Image(1), kImageWords);

  PerformanceTable& table = program.timing.performance;
  if (program.hardware.mmx_present == 0) {
    table.fill(0);
    table[0] = MeasureKernel(program, 1);
  } else {
    const uint16_t up_to_five = MeasureKernel(program, 5);
    for (int n = 1; n <= 5; ++n) table[n - 1] = up_to_five;
    for (uint8_t n = 6; n <= 12; ++n) table[n - 1] = MeasureKernel(program, n);
  }
  RestoreSystemTimer(program);
}

PerformanceTable RunBenchmarkReport(Program& program) {
  platform::Pc& pc = program.pc;
  program.hardware.mmx_present = pc.HasCpuid() && (pc.CpuidFeatures() & kCpuidMmxBit) != 0;
  WarmUp(program);
  RunBenchmark(program);
  return program.timing.performance;
}

TrueMargins MeasureTrueMargins(Program& program, uint32_t min_clocks) {
  StartPreciseTimer(program);
  TrueMargins margins{};
  if (program.hardware.mmx_present == 0) {
    margins[0] = MeasureTrueMargin(program, 1, min_clocks);
  } else {
    const double up_to_five = MeasureTrueMargin(program, 5, min_clocks);
    for (int n = 1; n <= 5; ++n) margins[n - 1] = up_to_five;
    for (uint8_t n = 6; n <= 12; ++n) margins[n - 1] = MeasureTrueMargin(program, n, min_clocks);
  }
  RestoreSystemTimer(program);
  return margins;
}

std::string FormatBenchmarkReport(const PerformanceTable& table, const TrueMargins* margins) {
  std::string text;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::size_t patterns = i + 1;
    text += std::to_string(patterns) + (patterns == 1 ? " pattern: " : " patterns: ") +
            std::to_string(table[i]) + " %";
    if (margins != nullptr) {
      text += " (this computer: " + std::to_string(std::llround((*margins)[i])) + " %)";
    }
    text += "\n";
  }
  // The entries saturate at 65535 %, where fast kernels no longer differ: name the one used.
  text += "kernel: " + std::string(kernels::ActiveKernelVariant().name) + " (" +
          std::string(kernels::kKernelEnvironmentVariable) + " chooses another)\n";
  return text;
}

}  // namespace sonotrace
