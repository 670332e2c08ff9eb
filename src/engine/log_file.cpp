#include "engine/log_file.h"

#include <array>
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

// A remark comes from a pattern file, which anyone may have written: its control bytes (a
// CR LF that would start a forged record, an escape sequence for whoever types the log out)
// are written as '?'. The screen still shows them as the code page's glyphs.
void WriteRemark(Program& program, uint16_t handle, const Remark& remark) {
  std::array<uint8_t, sizeof(remark.chars)> text{};
  for (std::size_t i = 0; i < remark.length && i < text.size(); ++i) {
    const uint8_t c = remark.chars[i];
    text[i] = c < 0x20 || c == 0x7F ? uint8_t{'?'} : c;
  }
  WriteFileOrExit(program, handle, std::span<const uint8_t>(text).first(remark.length));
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
