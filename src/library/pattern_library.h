// The Catalogue kept in line with the pattern files, the start-up marking, the CompareSet
// of a comparison, and the removal of a pattern with its check files. Every operation keeps
// the MarkedSet within the ExistingSet and at most 12 strong.
#pragma once

#include <cstdint>
#include <optional>

#include "program/catalogue.h"

namespace sonotrace {

struct Program;

// "Pattern-NNN", length 11, the rest 0.
Remark DefaultRemark(uint8_t pattern);

// Brings the entry of `pattern` in line with its file: absent (defaults, out of both sets)
// when the file cannot be opened or has another length than a pattern file; otherwise its
// date and remark are stored, it joins the ExistingSet and is marked while fewer than 12
// patterns are marked. Returns whether the pattern is present.
bool LoadCatalogueEntry(Program& program, uint8_t pattern);

// Start-up: creates "patterns" (errors ignored) and loads the entries 1..255 in order.
void ScanPatternLibrary(Program& program);

// Start-up with a /p list in the Settings' CompareSet: marks exactly the listed patterns.
// Returns the first listed number that is absent, or nothing when all are present. The
// CompareSet count is counted down to 0 as the numbers are used.
std::optional<uint8_t> ApplyPatternList(Program& program);

// Comparison start: without MMX keeps only the lowest marked pattern; then the CompareSet
// becomes the marked numbers in ascending order (Slot k holds the (k+1)-th lowest).
void BuildCompareSet(Program& program, bool has_mmx);

// Deletes the pattern file and the check directory of `pattern` and resets its entry.
void ErasePattern(Program& program, uint8_t pattern);

// Deletes "checks\checkNNN" with all its files. Nothing happens when it does not exist; a
// failed delete or a failed second removal ends the program through FileErrorExit.
void RemoveCheckDirectory(Program& program, uint8_t pattern);

struct TableRow {
  uint8_t pattern = 1;
  bool exists = false;
};
// Row 0..11 of the pattern table shows ListTop + row.
TableRow PatternAtRow(const Program& program, uint8_t row);

}  // namespace sonotrace
