// Where the reports get each Slot's consistency (host/views computes it): an integer
// percent, -100..100, of how evenly a match at the best alignment covers the sounding parts
// of the Slot's pattern. The events ask for it only near a sound; --likeness at every step.
#pragma once

#include <cstdint>
#include <span>

namespace sonotrace::host {

class ConsistencySource {
 public:
  virtual ~ConsistencySource() = default;
  // Each scored Slot's value at input position `position`, from the samples up to it; the
  // samples must still be held (the position of a step being reported). Empty before a
  // comparison starts. The span holds until the next call.
  virtual std::span<const int> ConsistencyAt(int64_t position) = 0;
};

}  // namespace sonotrace::host
