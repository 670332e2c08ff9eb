// Chooses the display: the SDL window, or the headless display when it is asked for or when
// the host has no display (neither DISPLAY nor WAYLAND_DISPLAY is set, or SDL video fails).
#pragma once

#include <memory>
#include <string>

#include "platform/display.h"

namespace sonotrace::host {

struct DisplayChoice {
  std::unique_ptr<platform::DisplayBackend> display;
  bool headless = false;
  std::string reason;  // why the headless display was taken, empty when asked for or windowed
};

bool HostHasDisplay();
DisplayChoice ChooseDisplay(bool headless_requested, int scale);

}  // namespace sonotrace::host
