// Storing the pattern samples in the PatternBuffer as a pattern of the library: what a
// recording does after its transfer, and what the host's import does with a cut recording.
#pragma once

#include <cstdint>

namespace sonotrace {

struct Program;

// Stamps the CreationDate of `pattern` with the clock, writes its file from the pattern
// samples (byte 256 on of the PatternBuffer) with the Catalogue's Remark of `pattern` (kept
// from before, or edited for a number without a pattern), removes its check directory (the
// check files belong to the sound it replaces) and reloads its Catalogue entry, which marks
// it while fewer than 12 patterns are marked. A file failure ends the program through
// FileErrorExit.
void StorePattern(Program& program, uint8_t pattern);

}  // namespace sonotrace
