// SDL key presses to BIOS key words, with every modifier that changes the word.
#include "host/sdl_key_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace sonotrace::host {
namespace {

struct KeyCase {
  SDL_Scancode scancode;
  uint16_t modifiers;
  std::optional<uint16_t> word;
};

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
  for (int i = SDL_SCANCODE_A; i <= SDL_SCANCODE_0; ++i) {
    const auto word = BiosKeyForSdl(static_cast<SDL_Scancode>(i), KMOD_NONE);
    ASSERT_TRUE(word) << i;
    const uint8_t scan = static_cast<uint8_t>(*word >> 8);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), scan), 0) << i;
    seen.push_back(scan);
  }
  EXPECT_EQ(BiosKeyForSdl(SDL_SCANCODE_Q, KMOD_NONE), 0x1071);
  EXPECT_EQ(BiosKeyForSdl(SDL_SCANCODE_M, KMOD_NONE), 0x326D);
  EXPECT_EQ(BiosKeyForSdl(SDL_SCANCODE_0, KMOD_NONE), 0x0B30);
}

}  // namespace
}  // namespace sonotrace::host
