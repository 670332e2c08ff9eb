/*
 * Turns the buffered samples into a library pattern. The stamp comes first because
 * WritePatternFile copies the date from the Catalogue into the file.
 */
#include "library/pattern_store.h"

#include "library/pattern_file.h"
#include "library/pattern_library.h"
#include "program/date_time_stamp.h"
#include "program/program.h"

namespace sonotrace {

void StorePattern(Program& program, uint8_t pattern) {
  FormatDateTimeStamp(program, program.catalogue.creation_dates[pattern - 1]);
  WritePatternFile(program, pattern);
  RemoveCheckDirectory(program, pattern);
  LoadCatalogueEntry(program, pattern);
}

}  // namespace sonotrace
