// A faint noise floor for --import-pattern --floor=DB: a sound with digital silence between
// its notes or words (a faded chime, synthesised speech) has no slopes there, and the
// comparison's rule refuses three seconds whose slope bits are far from half ones. Laying
// noise at a level far below the sound under those stretches gives them slopes as a room's
// own noise would, and leaves the sound itself as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace sonotrace::host {

// Stretches of this many samples (about 10 ms at 6144 per second) are judged apart.
inline constexpr std::size_t kNoiseFloorStretchSamples = 64;

// Adds white noise with an RMS of `floor_db` dB below full scale to every stretch of
// `samples` whose own RMS is below that level; louder stretches stay exactly as they are.
// The noise comes from a fixed seed: the same samples give the same pattern every time.
// Returns how many stretches got the floor.
std::size_t AddNoiseFloor(std::span<int16_t> samples, double floor_db);

}  // namespace sonotrace::host
