// Room in the Program for comparison steps the engine computed ahead (engine/step_batch.h).
// It is a cache of results, not a record of the program: it lives in host memory, only the
// engine knows what it holds, and the engine checks it against the work area before it takes
// anything from it.
#pragma once

namespace sonotrace {

class StepsAhead {
 public:
  virtual ~StepsAhead() = default;
};

}  // namespace sonotrace
