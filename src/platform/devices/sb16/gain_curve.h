// The mixer's level curve. Volume registers hold a 5-bit level 0..31 in bits 7..3; each
// level step is 2^(1/3) (about 2.007 dB, close to the 2 dB steps of the real mixer), so
// level 31 is 0 dB and level 0 about -62 dB. Gain registers hold 0..3 in bits 7..6, steps of
// exactly x2 (about 6 dB). Three level steps make one gain step, so the program's set-up,
// level 22 (register 0xB0) with gain 3 (register 0xC0), is 2^(-9/3) * 2^3: exactly 0 dB.
//
// Levels and gains add as exponents counted in thirds of an octave; a path's factor is
// 2^(thirds/3), held in Q24 fixed point so that unity is exact and samples pass unchanged.
#pragma once

#include <algorithm>
#include <cstdint>

namespace sonotrace::platform {

inline constexpr int kGainFractionBits = 24;
inline constexpr int64_t kUnityGainQ24 = int64_t{1} << kGainFractionBits;

// Level 31 is the top of the volume range; a register's exponent is its level minus that.
inline constexpr int kTopLevel = 31;

constexpr int VolumeThirds(uint8_t volume_register) { return (volume_register >> 3) - kTopLevel; }
constexpr int GainThirds(uint8_t gain_register) { return 3 * (gain_register >> 6); }

// 2^(thirds/3) in Q24, rounded to nearest; exactly kUnityGainQ24 for 0.
int64_t GainQ24(int thirds);

// The sample times a Q24 factor, rounded to nearest and saturated to 16 bits. (Inline: the
// card applies it to every sample it mixes.)
inline int16_t ApplyGainQ24(int64_t sum_q24) {
  // Round half up: an arithmetic shift floors, so add half an LSB first.
  const int64_t rounded = (sum_q24 + (kUnityGainQ24 >> 1)) >> kGainFractionBits;
  return static_cast<int16_t>(std::clamp<int64_t>(rounded, INT16_MIN, INT16_MAX));
}

}  // namespace sonotrace::platform
