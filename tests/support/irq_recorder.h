// An interrupt line for device tests: records the machine time of every rising edge.
#pragma once

#include <vector>

#include "platform/core/clock.h"
#include "platform/core/irq_line.h"

namespace sonotrace::testing {

class IrqRecorder : public platform::IrqLine {
 public:
  explicit IrqRecorder(const platform::Clock& clock) : clock_(clock) {}
  void Raise() override {
    if (!high_) raises.push_back(clock_.Now());
    high_ = true;
  }
  void Lower() override { high_ = false; }
  bool high() const { return high_; }

  std::vector<platform::MachineTime> raises;

 private:
  const platform::Clock& clock_;
  bool high_ = false;
};

}  // namespace sonotrace::testing
