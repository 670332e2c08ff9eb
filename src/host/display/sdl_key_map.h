// SDL key presses as BIOS key words (scan code in the high byte, character code in the low
// byte) of a US keyboard, as the BIOS keyboard service 0x01 reports them. The physical key
// (SDL scancode) decides, not the host's layout, so every host types the same codes.
// Typed text (SDL text input, the host's layout) becomes key words too: each character in
// code page 866, the scan code of the key that typed it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace sonotrace::host {

// nullopt for presses the BIOS puts no word in its buffer for (Shift alone, Ctrl with a
// key that has no control code, keys a PC/AT keyboard lacks).
std::optional<uint16_t> BiosKeyForSdl(SDL_Scancode scancode, uint16_t modifiers);

// True for a press whose character comes as text input in the host's layout: a key that
// types a character (the keypad's digits with Num Lock too), without Ctrl or the left Alt.
// AltGr (the right Alt) counts as typing, since layouts put characters on it.
bool TypesText(SDL_Scancode scancode, uint16_t modifiers);

// The key words for text input: each character in code page 866 with `scan` (the key that
// typed it) or, without one, the US scan code of an ASCII character (0 for others).
// Characters the code page lacks, and control characters, give no word.
std::vector<uint16_t> BiosKeysForText(std::string_view utf8, std::optional<uint8_t> scan);

}  // namespace sonotrace::host
