// A pattern's three seconds as the views read them: from the pattern file in the program's
// directory (patterns/pattNNN.wav, names matched as DOS matches them, without regard to
// Latin case), at the fixed offset every pattern file has.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "program/pattern_file_layout.h"

namespace sonotrace::host::views {

using PatternSamples = std::array<int16_t, kPatternSamples>;

// Nothing when the file is missing, is no regular file or is shorter than a pattern file.
std::optional<PatternSamples> LoadPatternSamples(const std::filesystem::path& directory,
                                                 uint8_t pattern);

}  // namespace sonotrace::host::views
