// The library's DOS paths: pattern files in "patterns", check files of pattern NNN in
// "checks\checkNNN".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "program/fixed_text.h"

namespace sonotrace {

inline constexpr std::string_view kPatternsDirectory = "patterns";
inline constexpr std::string_view kChecksDirectory = "checks";

// Where "XXX" stands in each template.
inline constexpr std::size_t kPatternFileNumberOffset = 13;     // "patterns\pattXXX.wav"
inline constexpr std::size_t kCheckDirectoryNumberOffset = 12;  // "checks\checkXXX"

using PatternFileName = FixedText<20>;
using CheckDirectoryName = FixedText<15>;
using CheckSearchPattern = FixedText<19>;

// "patterns\pattNNN.wav".
PatternFileName MakePatternFileName(uint8_t pattern);
// "checks\checkNNN".
CheckDirectoryName MakeCheckDirectoryName(uint8_t pattern);
// "checks\checkNNN\*.*".
CheckSearchPattern MakeCheckSearchPattern(uint8_t pattern);

}  // namespace sonotrace
