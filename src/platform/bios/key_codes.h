// BIOS key words of a US keyboard: scan code in the high byte, character code in the low
// byte (0 for keys without a character). The host's keyboard and the event script both turn
// keys into these words.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sonotrace::platform {

namespace keys {
// clang-format off
inline constexpr uint16_t kEsc       = 0x011B;
inline constexpr uint16_t kBackspace = 0x0E08;
inline constexpr uint16_t kTab       = 0x0F09;
inline constexpr uint16_t kEnter     = 0x1C0D;
inline constexpr uint16_t kSpace     = 0x3920;
inline constexpr uint16_t kF1        = 0x3B00;  // F1..F10 follow at 0x0100 steps
inline constexpr uint16_t kF10       = 0x4400;
inline constexpr uint16_t kF11       = 0x8500;
inline constexpr uint16_t kF12       = 0x8600;
inline constexpr uint16_t kHome      = 0x4700;
inline constexpr uint16_t kUp        = 0x4800;
inline constexpr uint16_t kPageUp    = 0x4900;
inline constexpr uint16_t kLeft      = 0x4B00;
inline constexpr uint16_t kRight     = 0x4D00;
inline constexpr uint16_t kEnd       = 0x4F00;
inline constexpr uint16_t kDown      = 0x5000;
inline constexpr uint16_t kPageDown  = 0x5100;
inline constexpr uint16_t kInsert    = 0x5200;
inline constexpr uint16_t kDelete    = 0x5300;
// clang-format on
}  // namespace keys

// The word for a printable ASCII character (0x20..0x7E), typed with or without Shift.
std::optional<uint16_t> BiosKeyForCharacter(char character);

// The word for a key name, case-insensitive: "Esc", "Enter", "Backspace", "Tab", "Space",
// "Up", "Down", "Left", "Right", "Home", "End", "PgUp", "PgDn", "Ins", "Del", "F1".."F12";
// a single printable character names its own key.
std::optional<uint16_t> BiosKeyForName(std::string_view name);

}  // namespace sonotrace::platform
