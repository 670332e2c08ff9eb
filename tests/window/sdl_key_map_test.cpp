// SDL key presses to BIOS key words, with every modifier that changes the word.
#include "host/display/sdl_key_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/bios/key_codes.h"

namespace sonotrace::host {
namespace {

// Checks the three functions that turn SDL input into BIOS key words, in which the high byte is a
// scan code and the low byte a character or 0. BiosKeyForSdl works from the key's position and the
// modifiers, TypesText tells whether a press yields text, and BiosKeysForText makes words from
// such text. Words by position follow the US keyboard and must agree with the platform's shared
// key table. In the cases, an empty word means that the key gives no BIOS word.
struct KeyCase {
  SDL_Scancode scancode;
  uint16_t modifiers;
  std::optional<uint16_t> word;
};

// Ctrl turns a letter into its number in the alphabet, so Z gives 0x1A, and Alt leaves the
// character 0. Function keys change their scan code instead: Alt with F1 starts at 0x68, so F6
// gets 0x6D. Shift reverses Num Lock on the keypad.
TEST(SdlKeyMap, UsKeyboardWords) {
  // clang-format off
  const KeyCase cases[] = {
      {SDL_SCANCODE_A, KMOD_NONE, 0x1E61},
      {SDL_SCANCODE_A, KMOD_LSHIFT, 0x1E41},
      {SDL_SCANCODE_A, KMOD_CAPS, 0x1E41},
      {SDL_SCANCODE_A, KMOD_CAPS | KMOD_RSHIFT, 0x1E61},   // Caps Lock and Shift cancel
      {SDL_SCANCODE_1, KMOD_CAPS, 0x0231},                 // Caps Lock leaves digits
      {SDL_SCANCODE_A, KMOD_LCTRL, 0x1E01},
      {SDL_SCANCODE_Z, KMOD_RCTRL, 0x2C1A},
      {SDL_SCANCODE_P, KMOD_LALT, 0x1900},
      {SDL_SCANCODE_1, KMOD_LALT, 0x7800},
      {SDL_SCANCODE_EQUALS, KMOD_LALT, 0x8300},
      {SDL_SCANCODE_1, KMOD_LCTRL, std::nullopt},
      {SDL_SCANCODE_APOSTROPHE, KMOD_LSHIFT, 0x2822},
      {SDL_SCANCODE_GRAVE, KMOD_NONE, 0x2960},
      {SDL_SCANCODE_BACKSLASH, KMOD_LSHIFT, 0x2B7C},
      {SDL_SCANCODE_TAB, KMOD_NONE, 0x0F09},
      {SDL_SCANCODE_TAB, KMOD_LSHIFT, 0x0F00},
      {SDL_SCANCODE_RETURN, KMOD_LCTRL, 0x1C0A},
      {SDL_SCANCODE_KP_ENTER, KMOD_NONE, 0x1C0D},
      {SDL_SCANCODE_BACKSPACE, KMOD_LCTRL, 0x0E7F},
      {SDL_SCANCODE_ESCAPE, KMOD_LSHIFT, 0x011B},
      {SDL_SCANCODE_F1, KMOD_LSHIFT, 0x5400},
      {SDL_SCANCODE_F10, KMOD_LCTRL, 0x6700},
      {SDL_SCANCODE_F6, KMOD_LALT, 0x6D00},
      {SDL_SCANCODE_F11, KMOD_NONE, std::nullopt},   // not reported by service 0x01
      {SDL_SCANCODE_PAGEDOWN, KMOD_LCTRL, 0x7600},
      {SDL_SCANCODE_DELETE, KMOD_NONE, 0x5300},
      {SDL_SCANCODE_INSERT, KMOD_NONE, 0x5200},
      {SDL_SCANCODE_KP_7, KMOD_NONE, 0x4700},
      {SDL_SCANCODE_KP_7, KMOD_NUM, 0x4737},
      {SDL_SCANCODE_KP_7, KMOD_NUM | KMOD_LSHIFT, 0x4700},
      {SDL_SCANCODE_KP_5, KMOD_NONE, std::nullopt},
      {SDL_SCANCODE_KP_MINUS, KMOD_NONE, 0x4A2D},
      {SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, std::nullopt},
      {SDL_SCANCODE_CAPSLOCK, KMOD_NONE, std::nullopt},
  };
  // clang-format on
  for (const KeyCase& c : cases) {
    EXPECT_EQ(BiosKeyForSdl(c.scancode, c.modifiers), c.word)
        << SDL_GetScancodeName(c.scancode) << " with modifiers 0x" << std::hex << c.modifiers;
  }
}

TEST(SdlKeyMap, EveryLetterAndDigitHasItsOwnScanCode) {
  std::vector<uint8_t> seen;
  // Relies on SDL numbering these 36 keys without a gap: A to Z, then 1 to 9, then 0.
  for (int i = SDL_SCANCODE_A; i <= SDL_SCANCODE_0; ++i) {
    const auto word = BiosKeyForSdl(static_cast<SDL_Scancode>(i), KMOD_NONE);
    ASSERT_TRUE(word) << i;
    const uint8_t scan = static_cast<uint8_t>(*word >> 8);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), scan), 0) << i;
    seen.push_back(scan);
  }
  // Uniqueness alone would miss two swapped scan codes, so a few words are checked in full: Q is
  // scan code 0x10 with the character 0x71.
  EXPECT_EQ(BiosKeyForSdl(SDL_SCANCODE_Q, KMOD_NONE), 0x1071);
  EXPECT_EQ(BiosKeyForSdl(SDL_SCANCODE_M, KMOD_NONE), 0x326D);
  EXPECT_EQ(BiosKeyForSdl(SDL_SCANCODE_0, KMOD_NONE), 0x0B30);
}

TEST(SdlKeyMap, AgreesWithTheSharedKeyTable) {
  // Every printable character can be typed, with the word the event script uses for it.
  std::vector<bool> typed(0x7F, false);
  for (int i = 0; i < SDL_NUM_SCANCODES; ++i) {
    for (const uint16_t modifiers : {KMOD_NONE, KMOD_LSHIFT}) {
      const auto word = BiosKeyForSdl(static_cast<SDL_Scancode>(i), modifiers);
      // The empty word must be ruled out before it is dereferenced. The range then drops control
      // characters such as Enter's 0x0D, and keys like F1 whose character is 0.
      if (!word || (*word & 0xFF) < 0x20 || (*word & 0xFF) > 0x7E) continue;
      const char character = static_cast<char>(*word & 0xFF);
      // The keypad repeats characters under other scan codes, such as minus as 0x4A2D, while the
      // shared table gives one word per character.
      if (i >= SDL_SCANCODE_KP_DIVIDE && i <= SDL_SCANCODE_KP_PERIOD) continue;  // keypad
      EXPECT_EQ(word, platform::BiosKeyForCharacter(character)) << character;
      typed[static_cast<std::size_t>(character)] = true;
    }
  }
  // The loop above checks only characters that some key produced; this one finds those that no key
  // produced.
  for (int c = 0x20; c <= 0x7E; ++c) EXPECT_TRUE(typed[static_cast<std::size_t>(c)]) << char(c);
  // clang-format off
  const std::pair<SDL_Scancode, const char*> named[] = {
      {SDL_SCANCODE_ESCAPE, "Esc"}, {SDL_SCANCODE_RETURN, "Enter"},
      {SDL_SCANCODE_BACKSPACE, "Backspace"}, {SDL_SCANCODE_TAB, "Tab"},
      {SDL_SCANCODE_UP, "Up"}, {SDL_SCANCODE_DOWN, "Down"}, {SDL_SCANCODE_LEFT, "Left"},
      {SDL_SCANCODE_RIGHT, "Right"}, {SDL_SCANCODE_HOME, "Home"}, {SDL_SCANCODE_END, "End"},
      {SDL_SCANCODE_PAGEUP, "PgUp"}, {SDL_SCANCODE_PAGEDOWN, "PgDn"},
      {SDL_SCANCODE_INSERT, "Ins"}, {SDL_SCANCODE_DELETE, "Del"},
      {SDL_SCANCODE_F1, "F1"}, {SDL_SCANCODE_F7, "F7"}, {SDL_SCANCODE_F10, "F10"},
  };
  // clang-format on
  for (const auto& [scancode, name] : named) {
    EXPECT_EQ(BiosKeyForSdl(scancode, KMOD_NONE), platform::BiosKeyForName(name)) << name;
  }
}

// Modifiers decide as well as keys: the right Alt still types text while the left one does not,
// and keypad 5 does so only with Num Lock on.
TEST(SdlKeyMap, TextInputTakesTheCharacterKeysOnly) {
  struct Case {
    SDL_Scancode scancode;
    uint16_t modifiers;
    bool types_text;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {SDL_SCANCODE_A, KMOD_NONE, true}, {SDL_SCANCODE_A, KMOD_LSHIFT, true},
      {SDL_SCANCODE_SPACE, KMOD_NONE, true}, {SDL_SCANCODE_SLASH, KMOD_NONE, true},
      {SDL_SCANCODE_Q, KMOD_RALT, true},  // AltGr: "@" on a German layout
      {SDL_SCANCODE_NONUSBACKSLASH, KMOD_NONE, true},
      {SDL_SCANCODE_KP_5, KMOD_NUM, true}, {SDL_SCANCODE_KP_5, KMOD_NONE, false},
      {SDL_SCANCODE_A, KMOD_LCTRL, false}, {SDL_SCANCODE_A, KMOD_LALT, false},
      {SDL_SCANCODE_F9, KMOD_NONE, false}, {SDL_SCANCODE_RETURN, KMOD_NONE, false},
      {SDL_SCANCODE_BACKSPACE, KMOD_NONE, false}, {SDL_SCANCODE_LEFT, KMOD_NONE, false},
      {SDL_SCANCODE_ESCAPE, KMOD_NONE, false}, {SDL_SCANCODE_TAB, KMOD_NONE, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(c.types_text, TypesText(c.scancode, c.modifiers)) << SDL_GetScancodeName(c.scancode);
  }
}

TEST(SdlKeyMap, TextBecomesCodePage866KeyWords) {
  // With the scan code of the key that typed it, or the US one of an ASCII character.
  EXPECT_EQ(BiosKeysForText("z", uint8_t{0x15}), (std::vector<uint16_t>{0x157A}));
  EXPECT_EQ(BiosKeysForText("a", std::nullopt), (std::vector<uint16_t>{0x1E61}));
  EXPECT_EQ(BiosKeysForText("\u0436", uint8_t{0x27}), (std::vector<uint16_t>{0x27A6}));
  // Neither a typing key nor a US key is known for this character, so the scan code is 0 and only
  // the code page byte 0xFC remains.
  EXPECT_EQ(BiosKeysForText("\u2116", std::nullopt), (std::vector<uint16_t>{0x00FC}));  // №
  // Composed text of several characters; one the code page lacks (é) drops only itself.
  EXPECT_EQ(BiosKeysForText("a\u00E9\u044F", std::nullopt),
            (std::vector<uint16_t>{0x1E61, 0x00EF}));
  // Control characters give no word here; Tab gets its word 0x0F09 from BiosKeyForSdl.
  EXPECT_TRUE(BiosKeysForText("\t", std::nullopt).empty());
  EXPECT_TRUE(BiosKeysForText("\xFF", std::nullopt).empty());  // not UTF-8
}

}  // namespace
}  // namespace sonotrace::host
