/*
 * Tries the SDL window first unless headless was asked for, and falls through to the headless
 * display, so the caller gets a display either way.
 */
#include "host/display/display_choice.h"

#include <cstdlib>

#include "host/display/headless_display.h"
#include "host/display/sdl_window.h"

namespace sonotrace::host {

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to an empty string counts as unset.
  return value != nullptr && value[0] != '\0';
}

}  // namespace

bool HostHasDisplay() { return Set("DISPLAY") || Set("WAYLAND_DISPLAY"); }

DisplayChoice ChooseDisplay(bool headless_requested, int scale) {
  DisplayChoice choice;
  if (!headless_requested) {
    if (!HostHasDisplay()) {
      choice.reason = "no display (DISPLAY and WAYLAND_DISPLAY are unset)";
    } else if (auto window = SdlWindow::Open(scale, choice.reason)) {
      choice.display = std::move(window);
      return choice;
    }
  }
  // When Open returned null, its error text is already in `reason`.
  choice.display = std::make_unique<HeadlessDisplay>();
  choice.headless = true;
  return choice;
}

}  // namespace sonotrace::host
