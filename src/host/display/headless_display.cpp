/*
 * Keeps a copy of the latest frame and counts presentations; pumping delivers no input.
 */
#include "host/display/headless_display.h"

namespace sonotrace::host {

void HeadlessDisplay::Present(const platform::Frame& frame) {
  last_frame_ = frame;
  ++presented_count_;
}

void HeadlessDisplay::Pump(platform::HostInput& /*input*/) {}

}  // namespace sonotrace::host
