// A pattern as it sounds played at another speed: its three seconds resampled (libsoxr)
// from 6144 Hz to 6144 / speed Hz, so that at the card's rate they play `speed` times as
// fast, and cut to the last three seconds (silence before them when the copy is shorter).
#pragma once

#include "host/views/pattern_samples.h"

namespace sonotrace::host::views {

inline constexpr double kMinSpeed = 0.9;
inline constexpr double kMaxSpeed = 1.1;

// Speed 1 gives the samples unchanged.
PatternSamples SpeedSamples(const PatternSamples& samples, double speed);

}  // namespace sonotrace::host::views
