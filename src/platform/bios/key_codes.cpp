#include "platform/bios/key_codes.h"

#include <array>
#include <cctype>
#include <string>

namespace sonotrace::platform {

namespace {

// The scan code of the key that types each printable character (index: character - 0x20).
// clang-format off
constexpr std::array<uint8_t, 95> kScanCodeOfCharacter = {
    // space  !     "     #     $     %     &     '     (     )     *     +     ,     -     .     /
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    // 0    1     2     3     4     5     6     7     8     9     :     ;     <     =     >     ?
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    // @    A     B     C     D     E     F     G     H     I     J     K     L     M     N     O
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    // P    Q     R     S     T     U     V     W     X     Y     Z     [     \     ]     ^     _
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    // `    a     b     c     d     e     f     g     h     i     j     k     l     m     n     o
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    // p    q     r     s     t     u     v     w     x     y     z     {     |     }     ~
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,
};

struct NamedKey {
  std::string_view name;  // lower case
  uint16_t word;
};
constexpr NamedKey kNamedKeys[] = {
    {"esc", keys::kEsc},       {"escape", keys::kEsc},       {"enter", keys::kEnter},
    {"return", keys::kEnter},  {"backspace", keys::kBackspace}, {"tab", keys::kTab},
    {"space", keys::kSpace},   {"up", keys::kUp},            {"down", keys::kDown},
    {"left", keys::kLeft},     {"right", keys::kRight},      {"home", keys::kHome},
    {"end", keys::kEnd},       {"pgup", keys::kPageUp},      {"pageup", keys::kPageUp},
    {"pgdn", keys::kPageDown}, {"pagedown", keys::kPageDown}, {"ins", keys::kInsert},
    {"insert", keys::kInsert}, {"del", keys::kDelete},       {"delete", keys::kDelete},
    {"f11", keys::kF11},       {"f12", keys::kF12},
};
// clang-format on

}  // namespace

std::optional<uint16_t> BiosKeyForCharacter(char character) {
  const auto code = static_cast<unsigned char>(character);
  if (code < 0x20 || code > 0x7E) return std::nullopt;
  return static_cast<uint16_t>(kScanCodeOfCharacter[code - 0x20] << 8 | code);
}

std::optional<uint16_t> BiosKeyForName(std::string_view name) {
  if (name.size() == 1) return BiosKeyForCharacter(name[0]);
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const NamedKey& key : kNamedKeys) {
    if (key.name == lower) return key.word;
  }
  // F1..F10 have consecutive scan codes.
  if (lower.size() >= 2 && lower[0] == 'f') {
    int number = 0;
    for (std::size_t i = 1; i < lower.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(lower[i])) || number > 10) return std::nullopt;
      number = number * 10 + (lower[i] - '0');
    }
    if (number >= 1 && number <= 10) return static_cast<uint16_t>(keys::kF1 + (number - 1) * 0x100);
  }
  return std::nullopt;
}

}  // namespace sonotrace::platform
