// The 1/4, 1/2, 1/4 smoothing filter, run twice over a block in place. Its state (the
// samples two back and one back) carries over from block to block and is shared by the
// pattern images, the comparison input and the main screen's input monitor.
#pragma once

#include <cstdint>
#include <span>

#include "program/conditioning_state.h"
#include "program/program.h"

namespace sonotrace {

// `sample_bytes` holds signed 16-bit little-endian samples (an odd last byte is ignored).
void SmoothBlock(ConditioningState& state, std::span<uint8_t> sample_bytes);
void SmoothBlock(Program& program, std::span<uint8_t> sample_bytes);

}  // namespace sonotrace
