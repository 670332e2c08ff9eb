/*
 * Translates SDL presses and typed text into 16-bit key words by lookup in constant tables, with
 * no state kept between calls. BiosKeyForSdl tries the character keys, the function keys, Delete
 * and the keypad in that order, and the first match decides, even when it yields no word.
 * TypesText runs the same lookup to learn whether a press gives a printable character, in which
 * case the window leaves it to text input. BiosKeysForText then makes the words from that text,
 * with the scan code of the press if there is one.
 */
#include "host/display/sdl_key_map.h"

#include <array>

#include "host/cli/cp866.h"
#include "platform/bios/key_codes.h"

namespace sonotrace::host {

namespace {

namespace keys = platform::keys;
using platform::BiosKeyForCharacter;

// The scan code widens to int before the shift, so no bits are lost: Word(0x1E, 0x61) is 0x1E61.
constexpr uint16_t Word(uint8_t scan, uint8_t character) {
  return static_cast<uint16_t>(scan << 8 | character);
}

// A key that types a character: the characters without and with Shift. The scan code comes
// from the shared key table (platform/bios/key_codes.h), so the window and the event script
// give the same words.
struct CharacterKey {
  SDL_Scancode scancode;
  // Must be lower case for a letter: BiosKeyForSdl recognises letters by it and derives their Ctrl
  // codes from it.
  char normal;
  char shifted;
};

// clang-format off
constexpr std::array<CharacterKey, 48> kCharacterKeys = {{
    {SDL_SCANCODE_1, '1', '!'}, {SDL_SCANCODE_2, '2', '@'},
    {SDL_SCANCODE_3, '3', '#'}, {SDL_SCANCODE_4, '4', '$'},
    {SDL_SCANCODE_5, '5', '%'}, {SDL_SCANCODE_6, '6', '^'},
    {SDL_SCANCODE_7, '7', '&'}, {SDL_SCANCODE_8, '8', '*'},
    {SDL_SCANCODE_9, '9', '('}, {SDL_SCANCODE_0, '0', ')'},
    {SDL_SCANCODE_MINUS, '-', '_'}, {SDL_SCANCODE_EQUALS, '=', '+'},
    {SDL_SCANCODE_Q, 'q', 'Q'}, {SDL_SCANCODE_W, 'w', 'W'},
    {SDL_SCANCODE_E, 'e', 'E'}, {SDL_SCANCODE_R, 'r', 'R'},
    {SDL_SCANCODE_T, 't', 'T'}, {SDL_SCANCODE_Y, 'y', 'Y'},
    {SDL_SCANCODE_U, 'u', 'U'}, {SDL_SCANCODE_I, 'i', 'I'},
    {SDL_SCANCODE_O, 'o', 'O'}, {SDL_SCANCODE_P, 'p', 'P'},
    {SDL_SCANCODE_LEFTBRACKET, '[', '{'}, {SDL_SCANCODE_RIGHTBRACKET, ']', '}'},
    {SDL_SCANCODE_A, 'a', 'A'}, {SDL_SCANCODE_S, 's', 'S'},
    {SDL_SCANCODE_D, 'd', 'D'}, {SDL_SCANCODE_F, 'f', 'F'},
    {SDL_SCANCODE_G, 'g', 'G'}, {SDL_SCANCODE_H, 'h', 'H'},
    {SDL_SCANCODE_J, 'j', 'J'}, {SDL_SCANCODE_K, 'k', 'K'},
    {SDL_SCANCODE_L, 'l', 'L'}, {SDL_SCANCODE_SEMICOLON, ';', ':'},
    {SDL_SCANCODE_APOSTROPHE, '\'', '"'}, {SDL_SCANCODE_GRAVE, '`', '~'},
    {SDL_SCANCODE_BACKSLASH, '\\', '|'}, {SDL_SCANCODE_Z, 'z', 'Z'},
    {SDL_SCANCODE_X, 'x', 'X'}, {SDL_SCANCODE_C, 'c', 'C'},
    {SDL_SCANCODE_V, 'v', 'V'}, {SDL_SCANCODE_B, 'b', 'B'},
    {SDL_SCANCODE_N, 'n', 'N'}, {SDL_SCANCODE_M, 'm', 'M'},
    {SDL_SCANCODE_COMMA, ',', '<'}, {SDL_SCANCODE_PERIOD, '.', '>'},
    {SDL_SCANCODE_SLASH, '/', '?'}, {SDL_SCANCODE_SPACE, ' ', ' '},
}};

// Keys without a character: the word alone, then with Shift, Ctrl and Alt (0: no word).
struct FunctionKey {
  SDL_Scancode scancode;
  uint16_t normal;
  uint16_t shifted;
  uint16_t control;
  uint16_t alt;
};
// From F1 to F10 every column rises by 0x0100 a key, so F3 with Shift is 0x5400 + 0x0200 = 0x5600.
constexpr std::array<FunctionKey, 24> kFunctionKeys = {{
    {SDL_SCANCODE_ESCAPE,    keys::kEsc,       keys::kEsc,       keys::kEsc, 0},
    {SDL_SCANCODE_BACKSPACE, keys::kBackspace, keys::kBackspace, 0x0E7F,     0},
    {SDL_SCANCODE_TAB,       keys::kTab,       0x0F00,           0,          0},
    {SDL_SCANCODE_RETURN,    keys::kEnter,     keys::kEnter,     0x1C0A,     0},
    {SDL_SCANCODE_KP_ENTER,  keys::kEnter,     keys::kEnter,     0x1C0A,     0},
    {SDL_SCANCODE_F1,  0x3B00, 0x5400, 0x5E00, 0x6800},
    {SDL_SCANCODE_F2,  0x3C00, 0x5500, 0x5F00, 0x6900},
    {SDL_SCANCODE_F3,  0x3D00, 0x5600, 0x6000, 0x6A00},
    {SDL_SCANCODE_F4,  0x3E00, 0x5700, 0x6100, 0x6B00},
    {SDL_SCANCODE_F5,  0x3F00, 0x5800, 0x6200, 0x6C00},
    {SDL_SCANCODE_F6,  0x4000, 0x5900, 0x6300, 0x6D00},
    {SDL_SCANCODE_F7,  0x4100, 0x5A00, 0x6400, 0x6E00},
    {SDL_SCANCODE_F8,  0x4200, 0x5B00, 0x6500, 0x6F00},
    {SDL_SCANCODE_F9,  0x4300, 0x5C00, 0x6600, 0x7000},
    {SDL_SCANCODE_F10, 0x4400, 0x5D00, 0x6700, 0x7100},
    {SDL_SCANCODE_HOME,     keys::kHome,     keys::kHome,     0x7700, 0},
    {SDL_SCANCODE_UP,       keys::kUp,       keys::kUp,       0,      0},
    {SDL_SCANCODE_PAGEUP,   keys::kPageUp,   keys::kPageUp,   0x8400, 0},
    {SDL_SCANCODE_LEFT,     keys::kLeft,     keys::kLeft,     0x7300, 0},
    {SDL_SCANCODE_RIGHT,    keys::kRight,    keys::kRight,    0x7400, 0},
    {SDL_SCANCODE_END,      keys::kEnd,      keys::kEnd,      0x7500, 0},
    {SDL_SCANCODE_DOWN,     keys::kDown,     keys::kDown,     0,      0},
    {SDL_SCANCODE_PAGEDOWN, keys::kPageDown, keys::kPageDown, 0x7600, 0},
    {SDL_SCANCODE_INSERT,   keys::kInsert,   keys::kInsert,   0,      0},
}};

// The keypad: its character with Num Lock (or Shift), else the cursor key it doubles as.
struct KeypadKey {
  SDL_Scancode scancode;
  // Holds the period and the operators too, not only digits.
  uint16_t digit;
  uint16_t cursor;  // 0: no word (keypad 5)
};
// The four operator keys carry the same word twice, so Num Lock and Shift make no difference to
// them.
constexpr std::array<KeypadKey, 15> kKeypadKeys = {{
    {SDL_SCANCODE_KP_7, 0x4737, 0x4700}, {SDL_SCANCODE_KP_8, 0x4838, 0x4800},
    {SDL_SCANCODE_KP_9, 0x4939, 0x4900}, {SDL_SCANCODE_KP_4, 0x4B34, 0x4B00},
    {SDL_SCANCODE_KP_5, 0x4C35, 0},      {SDL_SCANCODE_KP_6, 0x4D36, 0x4D00},
    {SDL_SCANCODE_KP_1, 0x4F31, 0x4F00}, {SDL_SCANCODE_KP_2, 0x5032, 0x5000},
    {SDL_SCANCODE_KP_3, 0x5133, 0x5100}, {SDL_SCANCODE_KP_0, 0x5230, 0x5200},
    {SDL_SCANCODE_KP_PERIOD, 0x532E, 0x5300},
    {SDL_SCANCODE_KP_MINUS, 0x4A2D, 0x4A2D}, {SDL_SCANCODE_KP_PLUS, 0x4E2B, 0x4E2B},
    {SDL_SCANCODE_KP_MULTIPLY, 0x372A, 0x372A}, {SDL_SCANCODE_KP_DIVIDE, 0x352F, 0x352F},
}};
// clang-format on

// Alt with a digit key: 1..9, 0, minus, equals give these scan codes with character 0.
constexpr uint8_t kAltDigitScanBase = 0x78;
// These two bound a run of twelve keys, 0x02 to 0x0D, which Alt moves to 0x78 to 0x83.
constexpr uint8_t kDigitOneScan = 0x02;
constexpr uint8_t kEqualsScan = 0x0D;

}  // namespace

std::optional<uint16_t> BiosKeyForSdl(SDL_Scancode scancode, uint16_t modifiers) {
  const bool shift = (modifiers & KMOD_SHIFT) != 0;
  const bool control = (modifiers & KMOD_CTRL) != 0;
  const bool alt = (modifiers & KMOD_ALT) != 0;
  const bool caps = (modifiers & KMOD_CAPS) != 0;
  const bool num = (modifiers & KMOD_NUM) != 0;

  for (const CharacterKey& key : kCharacterKeys) {
    if (key.scancode != scancode) continue;
    const bool letter = key.normal >= 'a' && key.normal <= 'z';
    // Dereferenced without a test, so every `normal` character in kCharacterKeys must be one that
    // BiosKeyForCharacter knows.
    const uint8_t scan = static_cast<uint8_t>(*BiosKeyForCharacter(key.normal) >> 8);
    // Alt is tested before Ctrl, so with both held the Alt word wins.
    if (alt) {
      if (letter) return Word(scan, 0);
      if (scan >= kDigitOneScan && scan <= kEqualsScan) {
        // For the 3 key, scan code 0x04, this is 0x78 + 0x04 - 0x02 = 0x7A, and the word is
        // 0x7A00.
        return Word(static_cast<uint8_t>(kAltDigitScanBase + scan - kDigitOneScan), 0);
      }
      return std::nullopt;
    }
    if (control) {
      // a to z become 1 to 26: Ctrl with C gives 'c' - 'a' + 1 = 3.
      if (letter) return Word(scan, static_cast<uint8_t>(key.normal - 'a' + 1));
      return std::nullopt;
    }
    // For letters Shift and Caps Lock cancel each other, so both together give 'a'; on other keys
    // Caps Lock has no effect and Shift with 1 still gives '!'.
    const bool upper = letter ? shift != caps : shift;
    return BiosKeyForCharacter(upper ? key.shifted : key.normal);
  }
  for (const FunctionKey& key : kFunctionKeys) {
    if (key.scancode != scancode) continue;
    // The first one held, in the order Alt, Ctrl, Shift, picks the column: Ctrl and Shift with F1
    // give 0x5E00.
    const uint16_t word = alt ? key.alt : control ? key.control : shift ? key.shifted : key.normal;
    if (word == 0) return std::nullopt;
    return word;
  }
  if (scancode == SDL_SCANCODE_DELETE) {
    // With Ctrl the AT BIOS reports nothing.
    return control ? std::optional<uint16_t>() : std::optional<uint16_t>(keys::kDelete);
  }
  for (const KeypadKey& key : kKeypadKeys) {
    if (key.scancode != scancode) continue;
    if (alt || control) return std::nullopt;
    // Shift inverts Num Lock: either alone selects the character, both or neither the cursor word.
    // Keypad 7 with Num Lock is 0x4737, and with Shift added 0x4700.
    const uint16_t word = num != shift ? key.digit : key.cursor;
    if (word == 0) return std::nullopt;
    return word;
  }
  return std::nullopt;
}

bool TypesText(SDL_Scancode scancode, uint16_t modifiers) {
  if ((modifiers & (KMOD_CTRL | KMOD_LALT)) != 0) return false;
  // The right Alt is masked out because BiosKeyForSdl would otherwise take the Alt branch, whose
  // words have character 0 and fail the range test below.
  const std::optional<uint16_t> word = BiosKeyForSdl(scancode, modifiers & ~KMOD_RALT);
  // This key is in none of the tables, so `word` is empty for it and the range test would answer
  // false.
  if (scancode == SDL_SCANCODE_NONUSBACKSLASH) return true;
  // The low byte must be 0x20 to 0x7E: keypad 7 as 0x4737 passes, F1 as 0x3B00 does not.
  return word && (*word & 0xFF) >= 0x20 && (*word & 0xFF) < 0x7F;
}

std::vector<uint16_t> BiosKeysForText(std::string_view utf8, std::optional<uint8_t> scan) {
  std::vector<uint16_t> words;
  // Character by character, so that one the code page lacks drops only itself.
  std::size_t start = 0;
  while (start < utf8.size()) {
    // Starting one past `start` guarantees progress even on malformed input; the loop then adds
    // the continuation bytes (10xxxxxx), so a two-byte letter is converted whole.
    std::size_t end = start + 1;
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
    const std::optional<std::string> bytes = Utf8ToCp866(utf8.substr(start, end - start));
    // Moved on before the test below, whose `continue` would otherwise repeat the same character
    // for ever.
    start = end;
    if (!bytes || bytes->size() != 1) continue;
    const auto character = static_cast<uint8_t>((*bytes)[0]);
    uint8_t word_scan = 0;
    if (scan) {
      word_scan = *scan;
    } else if (const std::optional<uint16_t> us =
                   BiosKeyForCharacter(static_cast<char>(character))) {
      word_scan = static_cast<uint8_t>(*us >> 8);
    }
    // A character with neither a given scan code nor a US key still yields a word, with 0 in the
    // high byte.
    words.push_back(Word(word_scan, character));
  }
  return words;
}

}  // namespace sonotrace::host
