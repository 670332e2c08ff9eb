/*
 * Writes the same three digits into all five shared texts. A later call overwrites the earlier
 * digits exactly, since every value from 0 to 255 is formatted three wide.
 */
#include "program/library_texts.h"

#include "program/number_text.h"
#include "program/program.h"

namespace sonotrace {

void SetCurrentPattern(Program& program, uint8_t pattern) {
  const std::string nnn = FormatNumberZeroPadded(pattern, 3);
  LibraryTexts& texts = program.catalogue.texts;
  texts.pattern_file_name.Put(kPatternFileNumberOffset, nnn);
  texts.playing.Put(LibraryTexts::kPlayingNumberOffset, nnn);
  texts.recording.Put(LibraryTexts::kRecordingNumberOffset, nnn);
  texts.replace_question.Put(LibraryTexts::kReplaceNumberOffset, nnn);
  texts.erase_question.Put(LibraryTexts::kEraseNumberOffset, nnn);
}

}  // namespace sonotrace
