/*
 * Builds and reads the byte images of the wave header, the LIST chunk and the file's tail at fixed
 * offsets. Both kinds of LIST chunk start from one shared frame and differ in the name text and
 * its size. Numbers are stored low byte first whatever the host's byte order, and zeroed arrays
 * supply the NUL padding. The parser gets only the last 80 bytes of a file, so it subtracts the
 * tail's start from each file offset.
 */
#include "program/pattern_file_layout.h"

#include <algorithm>

#include "program/date_time_stamp.h"
#include "program/number_text.h"

namespace sonotrace {
namespace {

// Nothing here checks bounds: offset plus text length must stay within N.
template <std::size_t N>
void PutText(std::array<uint8_t, N>& bytes, uint32_t offset, std::string_view text) {
  std::copy(text.begin(), text.end(), bytes.begin() + offset);
}

template <std::size_t N>
void PutWord32(std::array<uint8_t, N>& bytes, uint32_t offset, uint32_t value) {
  // The RIFF size 37,156 is 0x9124 and is stored as 24 91 00 00.
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

template <std::size_t N>
void PutWord16(std::array<uint8_t, N>& bytes, uint32_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// The parts of a LIST chunk shared by pattern and check files; the name text is left NUL.
ListChunk BuildListFrame(uint32_t name_size, const DateTimeStamp& creation_date) {
  ListChunk list{};
  PutText(list, 0, "LIST");
  PutWord32(list, 4, kListChunkBytes - 8);
  PutText(list, 8, "INFO");
  PutText(list, 12, "ICOP");
  PutWord32(list, 16, kCopyrightTextBytes);
  PutText(list, kListCopyrightText, kCopyrightText);
  PutText(list, 60, "IART");
  PutWord32(list, 64, kArtistTextBytes);
  PutText(list, kListArtistText, kArtistText);
  PutText(list, 98, "ISRC");
  PutWord32(list, 102, kSourceTextBytes);
  PutText(list, kListSourceText, kSourceText);
  PutText(list, 168, "ICRD");
  PutWord32(list, 172, kCreationDateBytes);
  PutText(list, kListCreationDate, View(creation_date));
  PutText(list, 196, "INAM");
  PutWord32(list, kListNameSize, name_size);
  return list;
}

}  // namespace

WavHeader BuildWavHeader() {
  constexpr uint16_t kPcmFormat = 1;
  constexpr uint16_t kChannels = 1;
  constexpr uint16_t kBitsPerSample = 16;
  constexpr uint16_t kBlockAlignBytes = kChannels * kBitsPerSample / 8;
  WavHeader header{};
  PutText(header, 0, "RIFF");
  PutWord32(header, 4, kRiffSizeValue);
  PutText(header, 8, "WAVE");
  PutText(header, 12, "fmt ");
  PutWord32(header, 16, 16);
  PutWord16(header, 20, kPcmFormat);
  PutWord16(header, 22, kChannels);
  PutWord32(header, 24, kPatternSampleRateHz);
  PutWord32(header, 28, kPatternSampleRateHz * kBlockAlignBytes);
  PutWord16(header, 32, kBlockAlignBytes);
  PutWord16(header, 34, kBitsPerSample);
  PutText(header, 36, "data");
  PutWord32(header, 40, kPatternSampleBytes);
  return header;
}

RemarkBlock BuildRemarkBlock(const Remark& remark) {
  RemarkBlock block{};
  std::copy(remark.chars.begin(), remark.chars.end(), block.begin());
  block[kRemarkBlockBytes - 1] = remark.length;
  return block;
}

ListChunk BuildPatternInfo(const DateTimeStamp& creation_date, const Remark& remark) {
  ListChunk list = BuildListFrame(kPatternNameBytes, creation_date);
  const RemarkBlock block = BuildRemarkBlock(remark);
  std::copy(block.begin(), block.end(), list.begin() + kListNameText);
  return list;
}

ListChunk BuildCheckFileInfo(uint8_t pattern, const DateTimeStamp& creation_date) {
  ListChunk list = BuildListFrame(kCheckNameBytes, creation_date);
  // "Check-file to Pattern-NNN", 26 spaces and the closing NUL.
  PutText(list, kListNameText, "Check-file to Pattern-XXX");
  // The 25 characters and 26 spaces fill 51 of the 52 name bytes; the last one is still 0 from the
  // frame.
  std::fill_n(list.begin() + kListNameText + kCheckNameNumber + 3, 26, ' ');
  PutCheckFileInfo(list, pattern, creation_date);
  return list;
}

void PutCheckFileInfo(ListChunk& info, uint8_t pattern, const DateTimeStamp& creation_date) {
  // Three digits and 18 stamp characters replace exactly what stood there, so one chunk can serve
  // save after save.
  PutText(info, kListNameText + kCheckNameNumber, FormatNumberZeroPadded(pattern, 3));
  PutText(info, kListCreationDate, View(creation_date));
}

PatternInfo ParsePatternInfoTail(const std::array<uint8_t, kInfoTailBytes>& tail) {
  PatternInfo info;
  std::copy_n(tail.begin(), kDateTimeStampChars, info.creation_date.begin());
  // 37,112 - 37,084 = 28: past the 20 date bytes and the 8-byte INAM chunk header.
  const uint32_t remark_start = kNameTextOffset - kInfoTailOffset;
  // Clamped before it bounds the copy: a stored 200 becomes 32, and a shorter remark leaves the
  // remaining characters at their initial zeros.
  info.remark.length = std::min<uint8_t>(tail[kRemarkLengthOffset - kInfoTailOffset], kRemarkChars);
  std::copy_n(tail.begin() + remark_start, info.remark.length, info.remark.chars.begin());
  return info;
}

}  // namespace sonotrace
