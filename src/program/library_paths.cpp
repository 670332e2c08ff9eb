/*
 * Builds each path from a fixed template by overwriting its XXX with three digits. A uint8_t never
 * needs more than three, so pattern 7 gives "patterns\patt007.wav" and the length stays the same.
 */
#include "program/library_paths.h"

#include "program/number_text.h"

namespace sonotrace {

PatternFileName MakePatternFileName(uint8_t pattern) {
  PatternFileName name("patterns\\pattXXX.wav");
  name.Put(kPatternFileNumberOffset, FormatNumberZeroPadded(pattern, 3));
  return name;
}

CheckDirectoryName MakeCheckDirectoryName(uint8_t pattern) {
  CheckDirectoryName name("checks\\checkXXX");
  name.Put(kCheckDirectoryNumberOffset, FormatNumberZeroPadded(pattern, 3));
  return name;
}

CheckSearchPattern MakeCheckSearchPattern(uint8_t pattern) {
  CheckSearchPattern name("checks\\checkXXX\\*.*");
  name.Put(kCheckDirectoryNumberOffset, FormatNumberZeroPadded(pattern, 3));
  return name;
}

}  // namespace sonotrace
