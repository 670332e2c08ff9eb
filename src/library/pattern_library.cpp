/*
 * Keeps the Catalogue matching the files on disk by passing changes through LoadCatalogueEntry,
 * which rereads one file and updates the date, the remark and both sets together. The start-up
 * scan, the start-up list and erasing all rely on it. Marks made that way, or elsewhere, are later
 * turned into the ordered compare numbers by BuildCompareSet.
 */
#include "library/pattern_library.h"

#include <algorithm>
#include <string>

#include "library/pattern_file.h"
#include "library/pattern_sets.h"
#include "program/date_time_stamp.h"
#include "program/exits.h"
#include "program/file_services.h"
#include "program/library_paths.h"
#include "program/number_text.h"
#include "program/program.h"

namespace sonotrace {

Remark DefaultRemark(uint8_t pattern) {
  static constexpr std::string_view kTemplate = "Pattern-";
  Remark remark;
  const std::string text = std::string(kTemplate) + FormatNumberZeroPadded(pattern, 3);
  remark.length = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), remark.chars.begin());
  return remark;
}

bool LoadCatalogueEntry(Program& program, uint8_t pattern) {
  Catalogue& catalogue = program.catalogue;
  // The defaults go in first, so an absent file needs only the set changes below and no old date
  // or remark survives.
  catalogue.creation_dates[pattern - 1] = BlankDateTimeStamp();
  catalogue.remarks[pattern - 1] = DefaultRemark(pattern);
  const std::optional<PatternInfo> info = ReadPatternInfo(program, pattern);
  if (!info) {
    // Leaving both sets together keeps a marked pattern from being one that no longer exists.
    RemoveExisting(program, pattern);
    Unmark(program, pattern);
    return false;
  }
  catalogue.creation_dates[pattern - 1] = info->creation_date;
  catalogue.remarks[pattern - 1] = info->remark;
  AddExisting(program, pattern);
  // Every refresh of an existing pattern marks it while there is room.
  if (CountMarked(program) < kMaxMarked) Mark(program, pattern);
  return true;
}

void ScanPatternLibrary(Program& program) {
  program.pc.MakeDirectory(kPatternsDirectory);  // usually exists already
  for (int pattern = 1; pattern <= kPatternCount; ++pattern) {
    LoadCatalogueEntry(program, static_cast<uint8_t>(pattern));
  }
}

std::optional<uint8_t> ApplyPatternList(Program& program) {
  // Marks left by an earlier load would otherwise stay beside the listed ones and use up room
  // under the limit of 12.
  program.catalogue.marked = PatternSet{};
  Settings& settings = program.settings;
  int index = 0;
  while (settings.compare_count > 0 && index < kMaxSlots) {
    const uint8_t pattern = settings.compare_numbers[index];
    // Returning here skips the count-down: with three numbers listed and the second absent,
    // compare_count stays at 2.
    if (!LoadCatalogueEntry(program, pattern)) return pattern;
    ++index;
    --settings.compare_count;
  }
  return std::nullopt;
}

void BuildCompareSet(Program& program, bool has_mmx) {
  Catalogue& catalogue = program.catalogue;
  if (!has_mmx) {
    // With nothing marked, Lowest gives 0 and Insert ignores 0, so the set stays empty and the
    // count becomes 0.
    const uint8_t lowest = Lowest(catalogue.marked);
    catalogue.marked = PatternSet{};
    Insert(catalogue.marked, lowest);
  }
  Settings& settings = program.settings;
  // Unused slots must read 0: marks 40, 3 and 7 give 3, 7, 40 and then zeros, with a count of 3.
  settings.compare_numbers.fill(0);
  int count = 0;
  for (int pattern = 1; pattern <= kPatternCount && count < kMaxSlots; ++pattern) {
    if (Contains(catalogue.marked, static_cast<uint8_t>(pattern))) {
      settings.compare_numbers[count++] = static_cast<uint8_t>(pattern);
    }
  }
  settings.compare_count = static_cast<uint8_t>(count);
}

void ErasePattern(Program& program, uint8_t pattern) {
  DeleteFileOrExit(program, MakePatternFileName(pattern));
  RemoveCheckDirectory(program, pattern);
  // With the file gone, the reload finds nothing, restores the defaults and clears both
  // memberships.
  LoadCatalogueEntry(program, pattern);
}

void RemoveCheckDirectory(Program& program, uint8_t pattern) {
  platform::Pc& pc = program.pc;
  const CheckDirectoryName directory = MakeCheckDirectoryName(pattern);
  const platform::DosStatus removed = pc.RemoveDirectory(directory);
  // Removed because it was empty, or there is none: done.
  if (removed.ok() || removed.error == platform::kDosPathNotFound) return;

  std::string path(directory.view());
  path.push_back('\\');
  const std::size_t name_start = path.size();
  // The search yields bare file names, so each is appended to the directory prefix, after cutting
  // off the previous name, before deletion.
  for (auto found = pc.FindFirst(MakeCheckSearchPattern(pattern), platform::kAttrNormal);
       found.ok(); found = pc.FindNext()) {
    path.resize(name_start);
    path += found.value;
    DeleteFileOrExit(program, path);
  }
  // The directory should be empty now, so this time any failure is final.
  if (!pc.RemoveDirectory(directory).ok()) FileErrorExit(program);
}

TableRow PatternAtRow(const Program& program, uint8_t row) {
  TableRow result;
  // The sum must fit a byte: a ListTop of 244 with row 11 gives 255, the highest pattern.
  result.pattern = static_cast<uint8_t>(program.catalogue.list_top + row);
  result.exists = IsExisting(program, result.pattern);
  return result;
}

}  // namespace sonotrace
