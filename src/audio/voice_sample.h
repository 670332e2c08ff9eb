// The VoiceSample: six seconds of a spoken sound check, 8-bit unsigned mono at 6144 Hz
// (centre 128). The bytes are data/voice_sample.u8 (made by tools/make_voice_sample.sh),
// compiled in by the build.
#pragma once

#include <array>
#include <cstdint>

#include "program/memory_map.h"

namespace sonotrace {

inline constexpr int kVoiceSampleRateHz = 6144;
using VoiceSampleBytes = std::array<uint8_t, kVoiceSampleBytes>;
extern const VoiceSampleBytes kVoiceSample;

}  // namespace sonotrace
