// The texts that name the pattern the menu works on. Each holds "XXX" at a fixed place,
// which SetCurrentPattern overwrites before the menu dispatches a table command; the
// recorder, the player and the remark saver then use them as they stand.
#pragma once

#include <cstddef>
#include <cstdint>

#include "program/fixed_text.h"
#include "program/library_paths.h"

namespace sonotrace {

struct Program;

struct LibraryTexts {
  static constexpr std::size_t kPlayingNumberOffset = 8;
  static constexpr std::size_t kRecordingNumberOffset = 8;
  static constexpr std::size_t kReplaceNumberOffset = 25;
  static constexpr std::size_t kEraseNumberOffset = 23;

  PatternFileName pattern_file_name{"patterns\\pattXXX.wav"};
  FixedText<25> playing{"Pattern-XXX is PLAYING..."};
  FixedText<26> recording{"Pattern-XXX is RECORDING.."};
  FixedText<30> replace_question{"REPLACE Existing Pattern-XXX ?"};
  FixedText<28> erase_question{"ERASE Existing Pattern-XXX ?"};
};

// Writes the NNN of `pattern` into every text of the Catalogue's LibraryTexts.
void SetCurrentPattern(Program& program, uint8_t pattern);

}  // namespace sonotrace
