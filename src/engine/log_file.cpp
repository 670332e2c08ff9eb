#include "engine/log_file.h"

#include <span>
#include <string>
#include <string_view>

#include "program/date_time_stamp.h"
#include "program/exits.h"
#include "program/file_services.h"
#include "program/program.h"

namespace sonotrace {
namespace {

using platform::DosOpenMode;
using platform::DosSeekOrigin;

// A record is made whole and written in one call: a kill or a full disk never leaves half a
// record that the next one would run on from.
class Record {
 public:
  void Add(std::string_view text) { text_.append(text); }
  // A remark comes from a pattern file, which anyone may have written: its control bytes (a
  // CR LF that would start a forged record, an escape sequence for whoever types the log
  // out) are written as '?'. The screen still shows them as the code page's glyphs.
  void AddRemark(const Remark& remark) {
    for (std::size_t i = 0; i < remark.length && i < sizeof(remark.chars); ++i) {
      const uint8_t c = remark.chars[i];
      text_.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
    }
  }
  void WriteTo(Program& program, uint16_t handle) const {
    WriteFileOrExit(program, handle,
                    std::span(reinterpret_cast<const uint8_t*>(text_.data()), text_.size()));
  }

 private:
  std::string text_;
};

// Opens the existing log for appending.
uint16_t OpenLogAtEnd(Program& program) {
  const uint16_t handle = OpenFileOrExit(program, kLogFileName, DosOpenMode::kWrite);
  SeekFileOrExit(program, handle, 0, DosSeekOrigin::kEnd);
  return handle;
}

}  // namespace

void WriteLogHeader(Program& program) {
  platform::Pc& pc = program.pc;
  uint16_t handle = 0;
  const auto opened = pc.OpenFile(kLogFileName, DosOpenMode::kWrite);
  if (opened.ok()) {
    handle = opened.value;
  } else if (opened.error == platform::kDosFileNotFound) {
    handle = CreateFileOrExit(program, kLogFileName);
  } else {
    // Creating would truncate a log that is there but could not be opened.
    FileErrorExit(program);
  }
  SeekFileOrExit(program, handle, 0, DosSeekOrigin::kEnd);
  Record record;
  record.Add("\r\n\r\n\r\nStart at  ");
  record.Add(View(program.comparison.start_stamp));
  record.Add("\r\n The Compared Patterns are:");
  const Settings& settings = program.settings;
  for (int slot = 0; slot < settings.compare_count && slot < kMaxSlots; ++slot) {
    record.Add("\r\n  ");
    const Remark& remark = program.catalogue.remarks[settings.compare_numbers[slot] - 1];
    if (remark.length > 0) record.AddRemark(remark);
  }
  record.WriteTo(program, handle);
  CloseFileOrExit(program, handle);
}

void WriteLogCoincidence(Program& program, uint8_t pattern) {
  Record record;
  record.Add("\r\n          ");
  record.Add(View(program.comparison.now_stamp));
  const Remark& remark = program.catalogue.remarks[pattern - 1];
  if (remark.length > 0) {
    record.Add("   ");
    record.AddRemark(remark);
  }
  const CheckFileState& check_file = program.comparison.check_file;
  if (program.settings.check_files != 0 && check_file.saved) {
    FixedText<33> reference("  ( \\checks\\checkXXX\\XXXXXXXX.wav");
    reference.Put(5, check_file.path);
    record.Add(reference);
    record.Add(" )");
  }
  const uint16_t handle = OpenLogAtEnd(program);
  record.WriteTo(program, handle);
  CloseFileOrExit(program, handle);
}

void WriteLogFinish(Program& program) {
  Record record;
  record.Add("\r\nFinish at ");
  record.Add(View(program.comparison.now_stamp));
  const uint16_t handle = OpenLogAtEnd(program);
  record.WriteTo(program, handle);
  CloseFileOrExit(program, handle);
}

}  // namespace sonotrace
