// BIOS key words as the program reads them: scan code in the high byte, character code in
// the low byte (0 for keys without a character). Keys with a character are told apart by
// the character; the others by their scan code.
#pragma once

#include <cstdint>

namespace sonotrace::keys {

// Scan codes of keys without a character.
inline constexpr uint8_t kScanF1 = 0x3B;
inline constexpr uint8_t kScanF5 = 0x3F;
inline constexpr uint8_t kScanF6 = 0x40;
inline constexpr uint8_t kScanF9 = 0x43;
inline constexpr uint8_t kScanHome = 0x47;
inline constexpr uint8_t kScanUp = 0x48;
inline constexpr uint8_t kScanPageUp = 0x49;
inline constexpr uint8_t kScanLeft = 0x4B;
inline constexpr uint8_t kScanRight = 0x4D;
inline constexpr uint8_t kScanEnd = 0x4F;
inline constexpr uint8_t kScanDown = 0x50;
inline constexpr uint8_t kScanPageDown = 0x51;
// Scan codes of keys with a control character.
inline constexpr uint8_t kScanBackspace = 0x0E;
inline constexpr uint8_t kScanEnter = 0x1C;

// Characters.
inline constexpr uint8_t kCharEnter = 0x0D;
inline constexpr uint8_t kCharEscape = 0x1B;

// Whole key words.
inline constexpr uint16_t kWordUp = kScanUp << 8;
inline constexpr uint16_t kWordDown = kScanDown << 8;
inline constexpr uint16_t kWordF5 = kScanF5 << 8;
inline constexpr uint16_t kWordF6 = kScanF6 << 8;
inline constexpr uint16_t kWordEnter = (kScanEnter << 8) | kCharEnter;

inline constexpr uint8_t ScanCode(uint16_t key) { return static_cast<uint8_t>(key >> 8); }
inline constexpr uint8_t Character(uint16_t key) { return static_cast<uint8_t>(key); }

}  // namespace sonotrace::keys
