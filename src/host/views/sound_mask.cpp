/*
 * Decides from block levels which turns of a pattern hold sound, and spreads that decision over
 * the bytes of an image mask. MakeSoundMask calls SoundTurns and writes each byte of the mask, so
 * its earlier content does not matter.
 */
#include "host/views/sound_mask.h"

#include <algorithm>
#include <cmath>

namespace sonotrace::host::views {
namespace {

constexpr std::size_t kFloorRank = 7;  // the 8th lowest of the 72 levels
constexpr std::size_t kTurnBytes = kImageBytes / kPatternTurns;

}  // namespace

std::array<bool, kPatternTurns> SoundTurns(std::span<const int16_t, kPatternSamples> samples) {
  std::array<double, kPatternTurns> level{};
  for (int turn = 0; turn < kPatternTurns; ++turn) {
    double square_sum = 0;
    for (int i = 0; i < kBlockSamples; ++i) {
      const double sample = samples[static_cast<std::size_t>(turn * kBlockSamples + i)];
      square_sum += sample * sample;
    }
    level[static_cast<std::size_t>(turn)] = 10.0 * std::log10(square_sum / kBlockSamples + 1.0);
  }
  std::array<double, kPatternTurns> sorted = level;
  std::ranges::sort(sorted);
  // With fewer than eight quiet turns this is already a louder turn's level: 5 silent turns among
  // 67 equal ones give a floor equal to the peak, and every turn counts.
  const double floor = sorted[kFloorRank];
  const double peak = sorted.back();

  std::array<bool, kPatternTurns> sound{};
  if (peak - floor < kFillsWindowDb) {
    sound.fill(true);
    return sound;
  }
  for (std::size_t turn = 0; turn < level.size(); ++turn) {
    if (level[turn] < floor + kSoundAboveFloorDb) continue;
    // Neighbours are clipped at both ends: turn 0 marks 0 and 1, turn 71 marks 70 and 71. The
    // unsigned index would wrap at 0 - 1.
    for (std::size_t near = turn == 0 ? 0 : turn - 1; near <= std::min(turn + 1, level.size() - 1);
         ++near) {
      sound[near] = true;
    }
  }
  return sound;
}

void MakeSoundMask(std::span<const int16_t, kPatternSamples> samples,
                   std::span<uint8_t, kImageBytes> mask) {
  const std::array<bool, kPatternTurns> sound = SoundTurns(samples);
  for (std::size_t turn = 0; turn < sound.size(); ++turn) {
    // Time runs backwards in the image: turn 0 starts at byte 32 * 71 = 2272 and turn 71 at byte
    // 0.
    const std::size_t first = kTurnBytes * (kPatternTurns - 1 - turn);
    std::fill_n(mask.begin() + static_cast<std::ptrdiff_t>(first), kTurnBytes,
                sound[turn] ? uint8_t{0xFF} : uint8_t{0});
  }
}

}  // namespace sonotrace::host::views
