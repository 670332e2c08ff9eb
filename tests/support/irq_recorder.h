// An interrupt line for device tests: records the machine time of every rising edge (the
// requests an edge-triggered controller takes).
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/irq_line.h"
#include "platform/core/time.h"

namespace sonotrace::test_support {

class IrqRecorder : public platform::IrqLine {
 public:
  explicit IrqRecorder(std::function<platform::MachineTime()> now) : now_(std::move(now)) {}
  explicit IrqRecorder(const platform::Clock& clock) : now_([&clock] { return clock.Now(); }) {}

  void Raise() override {
    if (high_) return;
    high_ = true;
    pending_ = true;
    raises.push_back(now_());
  }
  void Lower() override { high_ = false; }

  bool high() const { return high_; }
  int edge_count() const { return static_cast<int>(raises.size()); }
  const std::vector<platform::MachineTime>& edges() const { return raises; }
  // A request not yet delivered; delivering clears it.
  bool TakePending() {
    const bool was = pending_;
    pending_ = false;
    return was;
  }

  std::vector<platform::MachineTime> raises;

 private:
  std::function<platform::MachineTime()> now_;
  bool high_ = false;
  bool pending_ = false;
};

}  // namespace sonotrace::test_support
