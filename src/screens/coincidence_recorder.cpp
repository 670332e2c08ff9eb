#include "screens/coincidence_recorder.h"

#include <string>

#include "engine/check_file.h"
#include "engine/clock_texts.h"
#include "engine/log_file.h"
#include "program/exits.h"
#include "program/library_paths.h"
#include "program/number_text.h"
#include "program/program.h"
#include "program/program_observer.h"
#include "screens/coincidence_counter.h"
#include "ui/text.h"

namespace sonotrace {
namespace {

void PrepareCheckFile(Program& program, uint8_t pattern) {
  CheckFileState& check_file = program.comparison.check_file;
  check_file.path.Put(kCheckPathNumberOffset, FormatNumberZeroPadded(pattern, 3));
  FormatCheckFileName(program);
  DateTimeStamp created{};
  FormatDateTimeStamp(program, created);
  PutCheckFileInfo(check_file.info, pattern, created);
}

}  // namespace

void RecordNewCoincidence(Program& program, uint8_t slot, uint8_t likeness) {
  ComparisonState& comparison = program.comparison;
  uint16_t& count = comparison.coincidence_counts[slot];
  if (count < kMaxCoincidenceCount) ++count;
  ShowCoincidenceCount(program, slot, kColourWhite);

  const uint8_t pattern = program.settings.compare_numbers[slot];

  if (program.settings.auto_exit != 0) comparison.ending_pattern = pattern;
  CheckFileState& check_file = comparison.check_file;
  check_file.saved = false;
  if (program.settings.check_files != 0) {
    PrepareCheckFile(program, pattern);
    check_file.saved = ChooseFreeCheckFileName(program);
    if (check_file.saved) SaveCheckFile(program);
    if (!check_file.saved) {
      NoteStop(program, StopKind::kNotice,
               "every check file name of this hour is taken in " +
                   std::string(MakeCheckDirectoryName(pattern).view()) +
                   ": coincidences of pattern " + FormatNumberZeroPadded(pattern, 3) +
                   " are logged without check files");
    }
  }
  WriteLogCoincidence(program, pattern);
  // Told once the log and the check file have it: a file error on the way ends the program
  // before, and the reports never list a coincidence the disk does not hold.
  if (program.observer != nullptr) program.observer->Coincidence(slot, pattern, likeness);
  if (program.settings.auto_exit != 0) AutoExit(program, pattern);
}

void InstallCoincidenceRecorder(Program& program) {
  program.record_coincidence = RecordNewCoincidence;
}

}  // namespace sonotrace
