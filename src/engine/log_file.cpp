#include "engine/log_file.h"

#include <span>

#include "program/date_time_stamp.h"
#include "program/exits.h"
#include "program/file_services.h"
#include "program/program.h"

namespace sonotrace {
namespace {

using platform::DosOpenMode;
using platform::DosSeekOrigin;

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void Write(Program& program, uint16_t handle, std::string_view text) {
  WriteFileOrExit(program, handle, Bytes(text));
}

void WriteRemark(Program& program, uint16_t handle, const Remark& remark) {
  WriteFileOrExit(program, handle, std::span<const uint8_t>(remark.chars).first(remark.length));
}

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
  Write(program, handle, "\r\n\r\n\r\nStart at  ");
  Write(program, handle, View(program.comparison.start_stamp));
  Write(program, handle, "\r\n The Compared Patterns are:");
  const Settings& settings = program.settings;
  for (int slot = 0; slot < settings.compare_count && slot < kMaxSlots; ++slot) {
    Write(program, handle, "\r\n  ");
    const Remark& remark = program.catalogue.remarks[settings.compare_numbers[slot] - 1];
    if (remark.length > 0) WriteRemark(program, handle, remark);
  }
  CloseFileOrExit(program, handle);
}

void WriteLogCoincidence(Program& program, uint8_t pattern) {
  const uint16_t handle = OpenLogAtEnd(program);
  Write(program, handle, "\r\n          ");
  Write(program, handle, View(program.comparison.now_stamp));
  const Remark& remark = program.catalogue.remarks[pattern - 1];
  if (remark.length > 0) {
    Write(program, handle, "   ");
    WriteRemark(program, handle, remark);
  }
  const CheckFileState& check_file = program.comparison.check_file;
  if (program.settings.check_files != 0 && check_file.saved) {
    FixedText<33> reference("  ( \\checks\\checkXXX\\XXXXXXXX.wav");
    reference.Put(5, check_file.path);
    Write(program, handle, reference);
    Write(program, handle, " )");
  }
  CloseFileOrExit(program, handle);
}

void WriteLogFinish(Program& program) {
  const uint16_t handle = OpenLogAtEnd(program);
  Write(program, handle, "\r\nFinish at ");
  Write(program, handle, View(program.comparison.now_stamp));
  CloseFileOrExit(program, handle);
}

}  // namespace sonotrace
