// The fixed layout of pattern files and check files: a 44-byte RIFF/WAVE header, three
// seconds of 16-bit mono samples at 6144 Hz, and a 256-byte LIST/INFO chunk with the
// creation date and the name text. Every file has the same length, so the program reads
// what it needs at fixed offsets and recognises a pattern file by its length alone.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "program/catalogue.h"

namespace sonotrace {

inline constexpr uint32_t kWavHeaderBytes = 44;
inline constexpr uint32_t kPatternSampleRateHz = 6144;
inline constexpr int kPatternSamples = 18'432;  // three seconds
inline constexpr uint32_t kPatternSampleBytes = kPatternSamples * 2;
inline constexpr uint32_t kListChunkBytes = 256;
inline constexpr uint32_t kPatternFileBytes =
    kWavHeaderBytes + kPatternSampleBytes + kListChunkBytes;  // 37,164
inline constexpr uint32_t kRiffSizeValue = kPatternFileBytes - 8;

// File offsets.
inline constexpr uint32_t kSamplesOffset = kWavHeaderBytes;                         // 44
inline constexpr uint32_t kListChunkOffset = kSamplesOffset + kPatternSampleBytes;  // 36,908
inline constexpr uint32_t kInfoTailOffset = 37'084;  // CreationDate to the end: 80 bytes
inline constexpr uint32_t kInfoTailBytes = kPatternFileBytes - kInfoTailOffset;
inline constexpr uint32_t kNameTextOffset = 37'112;
inline constexpr uint32_t kRemarkLengthOffset = kPatternFileBytes - 1;  // 37,163

// Offsets inside the LIST chunk.
inline constexpr uint32_t kListCopyrightText = 20;  // ICOP data, 39 bytes
inline constexpr uint32_t kListArtistText = 68;     // IART data, 30 bytes
inline constexpr uint32_t kListSourceText = 106;    // ISRC data, 61 bytes
inline constexpr uint32_t kListCreationDate = 176;  // ICRD data, 20 bytes
inline constexpr uint32_t kListNameSize = 200;      // INAM size field
inline constexpr uint32_t kListNameText = 204;      // INAM data, 51 or 52 bytes
inline constexpr uint32_t kCopyrightTextBytes = 39;
inline constexpr uint32_t kArtistTextBytes = 30;
inline constexpr uint32_t kSourceTextBytes = 61;
inline constexpr uint32_t kCreationDateBytes = 20;
inline constexpr uint32_t kPatternNameBytes = 51;  // then the remark length as pad byte
inline constexpr uint32_t kCheckNameBytes = 52;    // no pad byte
// The remark block that RewriteRemark replaces: 32 characters, 19 NUL bytes, the length.
inline constexpr uint32_t kRemarkBlockBytes = kPatternNameBytes + 1;

static_assert(kPatternFileBytes == 37'164);
static_assert(kListChunkOffset + kListCreationDate == kInfoTailOffset);
static_assert(kListChunkOffset + kListNameText == kNameTextOffset);
static_assert(kListNameText + kCheckNameBytes == kListChunkBytes);

// Where "NNN" goes in the check file's name text "Check-file to Pattern-NNN".
inline constexpr uint32_t kCheckNameNumber = 22;

// Our own INFO texts (without their NUL padding).
inline constexpr std::string_view kCopyrightText = "Sonotrace sound pattern, free to use";
inline constexpr std::string_view kArtistText = "Sonotrace authors\r\nno e-mail";
inline constexpr std::string_view kSourceText = "Sonotrace v5.5\r\nsound pattern recogniser";
static_assert(kCopyrightText.size() < kCopyrightTextBytes);
static_assert(kArtistText.size() < kArtistTextBytes);
static_assert(kSourceText.size() < kSourceTextBytes);

using WavHeader = std::array<uint8_t, kWavHeaderBytes>;
using ListChunk = std::array<uint8_t, kListChunkBytes>;
using RemarkBlock = std::array<uint8_t, kRemarkBlockBytes>;

// The 44 header bytes, the same in every file.
WavHeader BuildWavHeader();
// The 52 bytes from offset 37,112 of a pattern file: the 32 remark characters as the Remark
// holds them, 19 NUL bytes and the remark length.
RemarkBlock BuildRemarkBlock(const Remark& remark);
// The LIST chunk of a pattern file.
ListChunk BuildPatternInfo(const DateTimeStamp& creation_date, const Remark& remark);
// CheckFileInfo, the LIST chunk of a check file of `pattern`.
ListChunk BuildCheckFileInfo(uint8_t pattern, const DateTimeStamp& creation_date);
// Rewrites the two variable parts of CheckFileInfo in place before a save.
void PutCheckFileInfo(ListChunk& info, uint8_t pattern, const DateTimeStamp& creation_date);

// The CreationDate and Remark held in the last 80 bytes of a pattern file (offsets 37,084
// to the end). A length above 32 is taken as 32, and characters past the length are
// cleared, so the Catalogue's Remark always keeps its form whatever the file holds.
struct PatternInfo {
  DateTimeStamp creation_date{};
  Remark remark;
};
PatternInfo ParsePatternInfoTail(const std::array<uint8_t, kInfoTailBytes>& tail);

}  // namespace sonotrace
