// The four file operations on pattern files "patterns\pattNNN.wav". The layout is in
// pattern_file_layout.h.
#pragma once

#include <cstdint>
#include <optional>

#include "program/pattern_file_layout.h"

namespace sonotrace {

struct Program;

// The pattern samples: the 18,432 samples from byte 256 of the PatternBuffer.
inline constexpr uint32_t kPatternSamplesSkipBytes = 256;

// Creates or truncates the file of `pattern` and writes the header, the pattern samples and
// the LIST chunk made from the Catalogue's CreationDate and Remark of `pattern` (the
// recorder puts the clock's stamp into the CreationDate first). Any file failure ends the
// program through FileErrorExit.
void WritePatternFile(Program& program, uint8_t pattern);

// Fills the pattern samples from the file of `pattern`, taking the 36,864 bytes from offset
// 44; the header is not read. A failure to open, seek or close ends the program through
// FileErrorExit, and so does a read that fails; a short read leaves the rest of the samples
// as they were.
void ReadPatternSamples(Program& program, uint8_t pattern);

// The CreationDate and Remark of the file of `pattern`; nothing when the file cannot be
// opened, read or is not exactly 37,164 bytes long. Never ends the program.
std::optional<PatternInfo> ReadPatternInfo(Program& program, uint8_t pattern);

// Writes the Catalogue's Remark of `pattern` into its existing file, touching nothing else,
// then reloads the Catalogue entry (which may mark the pattern). Only into the file that was
// loaded: one that is no longer a pattern's size or holds another CreationDate is left as it
// is, the refusal noted (a notice) and false returned.
bool RewriteRemark(Program& program, uint8_t pattern);

}  // namespace sonotrace
