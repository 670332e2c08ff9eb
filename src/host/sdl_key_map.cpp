/*
 * Finds the BIOS word for a key press by searching constant tables in turn: character keys,
 * function and cursor keys, Delete, then the keypad. The first entry with the scancode decides,
 * even when its answer is that no word exists, so a key belongs in one table only. Where modifiers
 * are held together, Alt is tested before Ctrl and Ctrl before Shift. Nothing is kept between
 * calls: the lock and shift states come with each press.
 */
#include "host/sdl_key_map.h"

#include <array>

namespace sonotrace::host {

namespace {

// Word(0x1E, 'a') is 0x1E61.
constexpr uint16_t Word(uint8_t scan, uint8_t character) {
  return static_cast<uint16_t>(scan << 8 | character);
}

// A key that types a character: its scan code and the characters without and with Shift.
struct CharacterKey {
  SDL_Scancode scancode;
  uint8_t scan;
  // Letters must be lower case here: the lookup recognises a letter by this field and derives its
  // control code from it.
  char normal;
  char shifted;
};

// clang-format off
constexpr std::array<CharacterKey, 48> kCharacterKeys = {{
    {SDL_SCANCODE_1, 0x02, '1', '!'}, {SDL_SCANCODE_2, 0x03, '2', '@'},
    {SDL_SCANCODE_3, 0x04, '3', '#'}, {SDL_SCANCODE_4, 0x05, '4', '$'},
    {SDL_SCANCODE_5, 0x06, '5', '%'}, {SDL_SCANCODE_6, 0x07, '6', '^'},
    {SDL_SCANCODE_7, 0x08, '7', '&'}, {SDL_SCANCODE_8, 0x09, '8', '*'},
    {SDL_SCANCODE_9, 0x0A, '9', '('}, {SDL_SCANCODE_0, 0x0B, '0', ')'},
    {SDL_SCANCODE_MINUS, 0x0C, '-', '_'}, {SDL_SCANCODE_EQUALS, 0x0D, '=', '+'},
    {SDL_SCANCODE_Q, 0x10, 'q', 'Q'}, {SDL_SCANCODE_W, 0x11, 'w', 'W'},
    {SDL_SCANCODE_E, 0x12, 'e', 'E'}, {SDL_SCANCODE_R, 0x13, 'r', 'R'},
    {SDL_SCANCODE_T, 0x14, 't', 'T'}, {SDL_SCANCODE_Y, 0x15, 'y', 'Y'},
    {SDL_SCANCODE_U, 0x16, 'u', 'U'}, {SDL_SCANCODE_I, 0x17, 'i', 'I'},
    {SDL_SCANCODE_O, 0x18, 'o', 'O'}, {SDL_SCANCODE_P, 0x19, 'p', 'P'},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, '[', '{'}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B, ']', '}'},
    {SDL_SCANCODE_A, 0x1E, 'a', 'A'}, {SDL_SCANCODE_S, 0x1F, 's', 'S'},
    {SDL_SCANCODE_D, 0x20, 'd', 'D'}, {SDL_SCANCODE_F, 0x21, 'f', 'F'},
    {SDL_SCANCODE_G, 0x22, 'g', 'G'}, {SDL_SCANCODE_H, 0x23, 'h', 'H'},
    {SDL_SCANCODE_J, 0x24, 'j', 'J'}, {SDL_SCANCODE_K, 0x25, 'k', 'K'},
    {SDL_SCANCODE_L, 0x26, 'l', 'L'}, {SDL_SCANCODE_SEMICOLON, 0x27, ';', ':'},
    {SDL_SCANCODE_APOSTROPHE, 0x28, '\'', '"'}, {SDL_SCANCODE_GRAVE, 0x29, '`', '~'},
    {SDL_SCANCODE_BACKSLASH, 0x2B, '\\', '|'}, {SDL_SCANCODE_Z, 0x2C, 'z', 'Z'},
    {SDL_SCANCODE_X, 0x2D, 'x', 'X'}, {SDL_SCANCODE_C, 0x2E, 'c', 'C'},
    {SDL_SCANCODE_V, 0x2F, 'v', 'V'}, {SDL_SCANCODE_B, 0x30, 'b', 'B'},
    {SDL_SCANCODE_N, 0x31, 'n', 'N'}, {SDL_SCANCODE_M, 0x32, 'm', 'M'},
    {SDL_SCANCODE_COMMA, 0x33, ',', '<'}, {SDL_SCANCODE_PERIOD, 0x34, '.', '>'},
    {SDL_SCANCODE_SLASH, 0x35, '/', '?'}, {SDL_SCANCODE_SPACE, 0x39, ' ', ' '},
}};

// Keys without a character: the word alone, then with Shift, Ctrl and Alt (0: no word).
struct FunctionKey {
  SDL_Scancode scancode;
  uint16_t normal;
  uint16_t shifted;
  uint16_t control;
  // Alt has words only for F1 to F10; the other rows hold 0, so Alt with Escape or Home reports
  // nothing.
  uint16_t alt;
};
// The array size must equal the number of rows. A larger one would leave zeroed rows at the end,
// and their scancode 0 is SDL_SCANCODE_UNKNOWN, which would then match a row.
constexpr std::array<FunctionKey, 24> kFunctionKeys = {{
    {SDL_SCANCODE_ESCAPE,    0x011B, 0x011B, 0x011B, 0},
    {SDL_SCANCODE_BACKSPACE, 0x0E08, 0x0E08, 0x0E7F, 0},
    {SDL_SCANCODE_TAB,       0x0F09, 0x0F00, 0,      0},
    {SDL_SCANCODE_RETURN,    0x1C0D, 0x1C0D, 0x1C0A, 0},
    {SDL_SCANCODE_KP_ENTER,  0x1C0D, 0x1C0D, 0x1C0A, 0},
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
    {SDL_SCANCODE_HOME,     0x4700, 0x4700, 0x7700, 0},
    {SDL_SCANCODE_UP,       0x4800, 0x4800, 0,      0},
    {SDL_SCANCODE_PAGEUP,   0x4900, 0x4900, 0x8400, 0},
    {SDL_SCANCODE_LEFT,     0x4B00, 0x4B00, 0x7300, 0},
    {SDL_SCANCODE_RIGHT,    0x4D00, 0x4D00, 0x7400, 0},
    {SDL_SCANCODE_END,      0x4F00, 0x4F00, 0x7500, 0},
    {SDL_SCANCODE_DOWN,     0x5000, 0x5000, 0,      0},
    {SDL_SCANCODE_PAGEDOWN, 0x5100, 0x5100, 0x7600, 0},
    {SDL_SCANCODE_INSERT,   0x5200, 0x5200, 0,      0},
}};

// The keypad: its character with Num Lock (or Shift), else the cursor key it doubles as.
struct KeypadKey {
  SDL_Scancode scancode;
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

constexpr uint16_t kDelete = 0x5300;  // with Ctrl the AT BIOS reports nothing
// Alt with a digit key: 1..9, 0, minus, equals give these scan codes with character 0.
constexpr uint8_t kAltDigitScanBase = 0x78;

}  // namespace

// The modifiers are SDL's KMOD bits. The combined masks for Shift, Ctrl and Alt cover the left and
// the right key, so either side counts.
std::optional<uint16_t> BiosKeyForSdl(SDL_Scancode scancode, uint16_t modifiers) {
  const bool shift = (modifiers & KMOD_SHIFT) != 0;
  const bool control = (modifiers & KMOD_CTRL) != 0;
  const bool alt = (modifiers & KMOD_ALT) != 0;
  const bool caps = (modifiers & KMOD_CAPS) != 0;
  const bool num = (modifiers & KMOD_NUM) != 0;

  for (const CharacterKey& key : kCharacterKeys) {
    if (key.scancode != scancode) continue;
    const bool letter = key.normal >= 'a' && key.normal <= 'z';
    if (alt) {
      // Character 0 tells an Alt letter from the plain one: Alt+A is 0x1E00, A alone 0x1E61.
      if (letter) return Word(key.scan, 0);
      // Scan codes 0x02 to 0x0D are the top row from 1 to equals, in order, so an offset is
      // enough: 1 gives 0x78 + 0x02 - 0x02 = 0x78, equals gives 0x78 + 0x0D - 0x02 = 0x83.
      if (key.scan >= 0x02 && key.scan <= 0x0D) {
        return Word(static_cast<uint8_t>(kAltDigitScanBase + key.scan - 0x02), 0);
      }
      return std::nullopt;
    }
    if (control) {
      // Letters map to the control codes 1 to 26: Ctrl+C gives 'c' - 'a' + 1 = 3, so the word is
      // 0x2E03.
      if (letter) return Word(key.scan, static_cast<uint8_t>(key.normal - 'a' + 1));
      return std::nullopt;
    }
    // Caps Lock reverses Shift for letters and leaves other keys alone: with both on, A types 'a',
    // while the 1 key still types '!'.
    const bool upper = letter ? shift != caps : shift;
    return Word(key.scan, static_cast<uint8_t>(upper ? key.shifted : key.normal));
  }
  for (const FunctionKey& key : kFunctionKeys) {
    if (key.scancode != scancode) continue;
    // One modifier picks the column: Ctrl+Alt+F1 takes the Alt word 0x6800, Ctrl+Shift+F1 the Ctrl
    // word 0x5E00.
    const uint16_t word = alt ? key.alt : control ? key.control : shift ? key.shifted : key.normal;
    // Only a whole word of 0 means no key. Shift+Tab, 0x0F00, has character 0 and is still
    // reported.
    if (word == 0) return std::nullopt;
    return word;
  }
  if (scancode == SDL_SCANCODE_DELETE) {
    return control ? std::optional<uint16_t>() : std::optional<uint16_t>(kDelete);
  }
  for (const KeypadKey& key : kKeypadKeys) {
    if (key.scancode != scancode) continue;
    if (alt || control) return std::nullopt;
    // Shift reverses Num Lock: keypad 7 gives 0x4737 with just one of them on, and 0x4700 with
    // both or neither.
    const uint16_t word = num != shift ? key.digit : key.cursor;
    // Reached by keypad 5 as a cursor key, which has no word.
    if (word == 0) return std::nullopt;
    return word;
  }
  // A scancode in none of the tables, such as a modifier key pressed alone, gives no word.
  return std::nullopt;
}

}  // namespace sonotrace::host
