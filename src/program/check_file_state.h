// The check-file path and CheckFileInfo templates, reused for every save, and the copy of
// the InputRing that a save writes from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "program/date_time_stamp.h"
#include "program/fixed_text.h"
#include "program/memory_map.h"
#include "program/pattern_file_layout.h"

namespace sonotrace {

// "checks\checkNNN\MMDDhhmm.wav"
using CheckFilePath = FixedText<28>;
using CheckFileName = FixedText<8>;
inline constexpr std::size_t kCheckPathNumberOffset = 12;
inline constexpr std::size_t kCheckPathNameOffset = 16;

struct CheckFileState {
  CheckFilePath path{"checks\\checkXXX\\XXXXXXXX.wav"};
  ListChunk info = BuildCheckFileInfo(0, BlankDateTimeStamp());  // CheckFileInfo
  // Whether the latest coincidence's audio is in the file at `path` (false when check files
  // are off, or when no free name was left).
  bool saved = false;
  // The ring in time order, copied at once so that the capture, which keeps running while
  // the file is written, cannot overwrite the oldest samples before they are written.
  std::array<uint8_t, kInputRingBytes> ring_copy{};
};

}  // namespace sonotrace
