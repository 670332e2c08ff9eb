// The file layout byte by byte, against offsets and values written out independently of the
// program's constants.
#include "program/pattern_file_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "program/date_time_stamp.h"

namespace sonotrace {
namespace {

uint32_t Word32(const uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

std::string Text(const uint8_t* bytes, std::size_t length) {
  return std::string(reinterpret_cast<const char*>(bytes), length);
}

DateTimeStamp Stamp(const char* text) {
  DateTimeStamp stamp;
  std::memcpy(stamp.data(), text, stamp.size());
  return stamp;
}

Remark MakeRemark(std::string_view text) {
  Remark remark;
  remark.length = static_cast<uint8_t>(text.size());
  std::memcpy(remark.chars.data(), text.data(), text.size());
  return remark;
}

TEST(WavHeader, IsTheFixedFortyFourBytes) {
  // RIFF 37156 WAVE, fmt 16: PCM, mono, 6144 Hz, 12288 B/s, align 2, 16 bit; data 36864.
  const uint8_t expected[44] = {'R',  'I',  'F',  'F',  0x24, 0x91, 0x00, 0x00, 'W',  'A',  'V',
                                'E',  'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00,
                                0x01, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x30, 0x00, 0x00, 0x02,
                                0x00, 0x10, 0x00, 'd',  'a',  't',  'a',  0x00, 0x90, 0x00, 0x00};
  const WavHeader header = BuildWavHeader();
  EXPECT_EQ(0, std::memcmp(header.data(), expected, sizeof expected));
}

// Offsets are LIST-relative: file offset minus 36,908.
struct ListField {
  uint32_t tag_offset;
  const char* tag;
  uint32_t size;
};

void ExpectListFrame(const ListChunk& list, uint32_t name_size) {
  EXPECT_EQ("LIST", Text(&list[0], 4));
  EXPECT_EQ(248u, Word32(&list[4]));
  EXPECT_EQ("INFO", Text(&list[8], 4));
  const ListField fields[] = {{12, "ICOP", 39},
                              {60, "IART", 30},
                              {98, "ISRC", 61},
                              {168, "ICRD", 20},
                              {196, "INAM", name_size}};
  for (const ListField& field : fields) {
    SCOPED_TRACE(field.tag);
    EXPECT_EQ(field.tag, Text(&list[field.tag_offset], 4));
    EXPECT_EQ(field.size, Word32(&list[field.tag_offset + 4]));
  }
  // Each fixed text ends with a NUL inside its field, and the pads are 0.
  EXPECT_EQ(0, list[12 + 8 + 39 - 1]);
  EXPECT_EQ(0, list[59]);
  EXPECT_EQ(0, list[60 + 8 + 30 - 1]);
  EXPECT_EQ(0, list[98 + 8 + 61 - 1]);
  EXPECT_EQ(0, list[167]);
  // The fixed texts are our own.
  for (uint32_t start : {20u, 68u, 106u}) {
    EXPECT_EQ("Sonotrace", Text(&list[start], 9));
  }
}

TEST(PatternInfo, PutsDateAndRemarkWhereTheReaderLooks) {
  const ListChunk list = BuildPatternInfo(Stamp(" 9:05   7 Mar 2000"), MakeRemark("Door bell"));
  ExpectListFrame(list, 51);
  EXPECT_EQ(" 9:05   7 Mar 2000", Text(&list[176], 18));
  EXPECT_EQ(0, list[194]);
  EXPECT_EQ(0, list[195]);
  EXPECT_EQ("Door bell", Text(&list[204], 9));
  for (int i = 204 + 9; i < 255; ++i) EXPECT_EQ(0, list[i]) << i;
  EXPECT_EQ(9, list[255]);  // file offset 37,163: the remark length
}

TEST(PatternInfo, RemarkOfLengthZeroStoresZeroInTheLastByte) {
  const ListChunk list = BuildPatternInfo(BlankDateTimeStamp(), Remark{});
  EXPECT_EQ(0, list[255]);
  std::array<uint8_t, kInfoTailBytes> tail{};
  std::memcpy(tail.data(), &list[176], tail.size());
  const PatternInfo info = ParsePatternInfoTail(tail);
  EXPECT_EQ(0, info.remark.length);
}

TEST(PatternInfo, RoundTripsThroughTheFileTail) {
  // Cyrillic letters in code page 866 and all 32 characters in use.
  std::string text = "\x8f\xe0\xa8\xa2\xa5\xe2 ";
  text.resize(32, 'z');
  const ListChunk list = BuildPatternInfo(Stamp("23:15  25 Dec 1999"), MakeRemark(text));
  std::array<uint8_t, kInfoTailBytes> tail{};
  std::memcpy(tail.data(), &list[176], tail.size());
  const PatternInfo info = ParsePatternInfoTail(tail);
  EXPECT_EQ("23:15  25 Dec 1999", std::string(info.creation_date.data(), 18));
  EXPECT_EQ(32, info.remark.length);
  EXPECT_EQ(text, Text(info.remark.chars.data(), 32));
}

TEST(PatternInfo, ForeignBytesCannotBreakTheRemark) {
  // A file of the right length is taken whatever it holds: a length byte above 32 and
  // characters past the length must not leave a Remark of another form.
  std::array<uint8_t, kInfoTailBytes> tail{};
  tail.fill('Q');
  tail[79] = 200;
  EXPECT_EQ(32, ParsePatternInfoTail(tail).remark.length);
  tail[79] = 3;
  const PatternInfo info = ParsePatternInfoTail(tail);
  EXPECT_EQ(3, info.remark.length);
  for (int i = 3; i < 32; ++i) EXPECT_EQ(0, info.remark.chars[i]) << i;
}

TEST(CheckFileInfo, NamesThePatternAndFillsItsFiftyTwoBytes) {
  const ListChunk list = BuildCheckFileInfo(4, Stamp("10:02  25 Sep 2000"));
  ExpectListFrame(list, 52);
  EXPECT_EQ("10:02  25 Sep 2000", Text(&list[176], 18));
  EXPECT_EQ("Check-file to Pattern-004" + std::string(26, ' '), Text(&list[204], 51));
  EXPECT_EQ(0, list[255]);
  // Taken for a pattern, a check file has an empty remark.
  std::array<uint8_t, kInfoTailBytes> tail{};
  std::memcpy(tail.data(), &list[176], tail.size());
  EXPECT_EQ(0, ParsePatternInfoTail(tail).remark.length);
}

TEST(CheckFileInfo, TemplateIsRewrittenInPlace) {
  ListChunk list = BuildCheckFileInfo(4, Stamp("10:02  25 Sep 2000"));
  PutCheckFileInfo(list, 231, Stamp(" 8:30   5 Oct 2000"));
  EXPECT_EQ(list, BuildCheckFileInfo(231, Stamp(" 8:30   5 Oct 2000")));
}

TEST(RemarkBlock, IsTheFiftyTwoBytesFromTheNameText) {
  const RemarkBlock block = BuildRemarkBlock(MakeRemark("Pattern-012"));
  const ListChunk list = BuildPatternInfo(BlankDateTimeStamp(), MakeRemark("Pattern-012"));
  EXPECT_EQ(0, std::memcmp(block.data(), &list[204], block.size()));
}

}  // namespace
}  // namespace sonotrace
