// The display when there is no window: keeps the last frame presented, for tests, the
// screenshot option and the end-of-run text dump.
#pragma once

#include <cstdint>

#include "platform/display.h"

namespace sonotrace::host {

class HeadlessDisplay : public platform::DisplayBackend {
 public:
  void Present(const platform::Frame& frame) override;
  // A headless run has no host events of its own; scripts and signals arrive elsewhere.
  void Pump(platform::HostInput& input) override;

  const platform::Frame& last_frame() const { return last_frame_; }
  uint64_t presented_count() const { return presented_count_; }

 private:
  platform::Frame last_frame_;
  uint64_t presented_count_ = 0;
};

}  // namespace sonotrace::host
