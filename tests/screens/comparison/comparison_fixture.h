// The sounds and key words the comparison runs share: pattern 3 a falling chirp, pattern 7
// a rising one, and a recording of quiet noise with pattern 7 inside.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios/key_codes.h"
#include "support/program_run.h"

namespace sonotrace::test_support {

inline std::vector<int16_t> Pattern3() { return Chirp(kPatternSamples, 1500, 400, 0.5); }
inline std::vector<int16_t> Pattern7() { return Chirp(kPatternSamples, 200, 1800, 0.5); }

// `seconds` of noise at about -30 dB with pattern 7 from `pattern_at_seconds` on (none when
// negative).
inline std::vector<int16_t> RecordingWith7(double seconds, double pattern_at_seconds) {
  std::vector<int16_t> recording = Noise(static_cast<int>(seconds * kRateHz), 0.03, 12345);
  if (pattern_at_seconds >= 0) {
    MixInto(recording, Pattern7(), static_cast<int>(pattern_at_seconds * kRateHz));
  }
  return recording;
}

// A run of " /i /p3,7" plus `options`, with both patterns stored.
inline void StoreBothPatterns(ProgramRun& run) {
  run.StorePattern(3, Pattern3());
  run.StorePattern(7, Pattern7(), "Rising chirp");
}

inline uint16_t Key(char character) { return *platform::BiosKeyForCharacter(character); }
inline uint16_t NamedKey(std::string_view name) { return *platform::BiosKeyForName(name); }

// A text written through the video BIOS during the run, and the turn it came in (0 before
// the first comparison step).
struct WrittenText {
  int turn = 0;
  int row = 0;
  int column = 0;
  int colour = 0;
  std::string text;
};

}  // namespace sonotrace::test_support
