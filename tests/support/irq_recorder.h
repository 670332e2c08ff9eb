// An interrupt line that records its rising edges (the requests an edge-triggered
// controller takes) with the machine time of each.
#pragma once

#include <functional>
#include <vector>

#include "platform/core/irq_line.h"
#include "platform/core/time.h"

namespace sonotrace::testing {

class IrqRecorder : public platform::IrqLine {
 public:
  explicit IrqRecorder(std::function<platform::MachineTime()> now) : now_(std::move(now)) {}

  void Raise() override {
    if (high_) return;
    high_ = true;
    pending_ = true;
    edges_.push_back(now_());
  }
  void Lower() override { high_ = false; }

  bool high() const { return high_; }
  int edge_count() const { return static_cast<int>(edges_.size()); }
  const std::vector<platform::MachineTime>& edges() const { return edges_; }
  // A request not yet delivered; delivering clears it.
  bool TakePending() {
    const bool was = pending_;
    pending_ = false;
    return was;
  }

 private:
  std::function<platform::MachineTime()> now_;
  bool high_ = false;
  bool pending_ = false;
  std::vector<platform::MachineTime> edges_;
};

}  // namespace sonotrace::testing
