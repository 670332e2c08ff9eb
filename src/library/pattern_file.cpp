#include "library/pattern_file.h"

#include <array>
#include <string>

#include "library/pattern_library.h"
#include "program/exits.h"
#include "program/file_services.h"
#include "program/library_paths.h"
#include "program/memory_map.h"
#include "program/number_text.h"
#include "program/program.h"
#include "program/program_observer.h"

namespace sonotrace {

using platform::DosOpenMode;
using platform::DosSeekOrigin;

void WritePatternFile(Program& program, uint8_t pattern) {
  const PatternFileName name = MakePatternFileName(pattern);
  const uint16_t handle = CreateFileOrExit(program, name);
  const WavHeader header = BuildWavHeader();
  WriteFileOrExit(program, handle, header);
  WriteFileOrExit(
      program, handle,
      program.pc.Ram(kPatternBufferAddress + kPatternSamplesSkipBytes, kPatternSampleBytes));
  const ListChunk info = BuildPatternInfo(program.catalogue.creation_dates[pattern - 1],
                                          program.catalogue.remarks[pattern - 1]);
  WriteFileOrExit(program, handle, info);
  CloseFileOrExit(program, handle);
}

void ReadPatternSamples(Program& program, uint8_t pattern) {
  const PatternFileName name = MakePatternFileName(pattern);
  const uint16_t handle = OpenFileOrExit(program, name, DosOpenMode::kRead);
  SeekFileOrExit(program, handle, kSamplesOffset, DosSeekOrigin::kStart);
  // The count read is not checked: whatever the file holds is taken as samples. A read that
  // fails is a file error, as a failed open is: the buffer would still hold the samples of
  // the pattern read before, and the comparison would take them for this one.
  const auto read = program.pc.ReadFile(
      handle,
      program.pc.Ram(kPatternBufferAddress + kPatternSamplesSkipBytes, kPatternSampleBytes));
  if (!read.ok()) FileErrorExit(program);
  CloseFileOrExit(program, handle);
}

std::optional<PatternInfo> ReadPatternInfo(Program& program, uint8_t pattern) {
  platform::Pc& pc = program.pc;
  const PatternFileName name = MakePatternFileName(pattern);
  const auto opened = pc.OpenFile(name, DosOpenMode::kRead);
  if (!opened.ok()) return std::nullopt;
  const uint16_t handle = opened.value;
  // Seeking to the end with offset 0 gives the file's length.
  const auto length = pc.SeekFile(handle, 0, DosSeekOrigin::kEnd);
  if (!length.ok() || length.value != kPatternFileBytes ||
      !pc.SeekFile(handle, kInfoTailOffset, DosSeekOrigin::kStart).ok()) {
    pc.CloseFile(handle);
    return std::nullopt;
  }
  std::array<uint8_t, kInfoTailBytes> tail{};
  // A failed read is "absent", as a failed move is: its zeros are no remark of the file.
  const bool read = pc.ReadFile(handle, tail).ok();
  pc.CloseFile(handle);
  if (!read) return std::nullopt;
  return ParsePatternInfoTail(tail);
}

bool RewriteRemark(Program& program, uint8_t pattern) {
  const RemarkBlock block = BuildRemarkBlock(program.catalogue.remarks[pattern - 1]);
  const PatternFileName name = MakePatternFileName(pattern);
  const uint16_t handle = OpenFileOrExit(program, name, DosOpenMode::kReadWrite);
  // The file under the name must still be the pattern that was loaded, checked on the handle
  // that is written: a file put there since (empty, short, a long recording, another pattern)
  // would be extended to a pattern's size or get the remark in the middle of its bytes.
  bool same = SeekFileOrExit(program, handle, 0, DosSeekOrigin::kEnd) == kPatternFileBytes;
  if (same) {
    SeekFileOrExit(program, handle, kInfoTailOffset, DosSeekOrigin::kStart);
    std::array<uint8_t, kInfoTailBytes> tail{};
    const auto read = program.pc.ReadFile(handle, tail);
    if (!read.ok()) FileErrorExit(program);
    same = read.value == tail.size() && ParsePatternInfoTail(tail).creation_date ==
                                            program.catalogue.creation_dates[pattern - 1];
  }
  if (same) {
    SeekFileOrExit(program, handle, kNameTextOffset, DosSeekOrigin::kStart);
    WriteFileOrExit(program, handle, block);
  }
  CloseFileOrExit(program, handle);
  if (!same) {
    NoteStop(program, StopKind::kNotice,
             "the remark of pattern " + FormatNumberZeroPadded(pattern, 3) + " was not saved: " +
                 std::string(name.view()) + " is no longer the pattern file that was loaded");
  }
  // The catalogue shows what the file holds now.
  LoadCatalogueEntry(program, pattern);
  return same;
}

}  // namespace sonotrace
