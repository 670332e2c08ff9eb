// SDL key presses as BIOS key words (scan code in the high byte, character code in the low
// byte) of a US keyboard, as the BIOS keyboard service 0x01 reports them. The physical key
// (SDL scancode) decides, not the host's layout, so every host types the same codes.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

namespace sonotrace::host {

// nullopt for presses the BIOS puts no word in its buffer for (Shift alone, Ctrl with a
// key that has no control code, keys a PC/AT keyboard lacks).
std::optional<uint16_t> BiosKeyForSdl(SDL_Scancode scancode, uint16_t modifiers);

}  // namespace sonotrace::host
