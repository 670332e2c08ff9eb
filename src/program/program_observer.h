// What the host may watch of a running comparison (for reports and score logs) and of the
// main screen (for the host's own way out of a batch run). The program
// calls these at the points named; nothing of the program depends on them.
#pragma once

#include <cstdint>
#include <span>

namespace sonotrace {

class ProgramObserver {
 public:
  virtual ~ProgramObserver() = default;
  // After every comparison step: the Likeness of each Slot in use, in Slot order.
  virtual void ComparisonStep(std::span<const uint8_t> likeness) = 0;
  // At every coincidence, before its files are written.
  virtual void Coincidence(uint8_t slot, uint8_t pattern, uint8_t likeness) = 0;
  // Each time the main screen is built, before its menu takes the first key.
  virtual void MainScreenShown() {}
};

}  // namespace sonotrace
