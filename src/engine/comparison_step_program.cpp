// The program's comparison step, bound to the coincidence handling. Kept in its own file so
// that the step links and is tested without it.
#include "engine/coincidence.h"
#include "engine/comparison_step.h"

namespace sonotrace {

void RunComparisonStep(Program& program) {
  RunComparisonStep(program, [&program](uint8_t slot, uint8_t likeness) {
    RecordCoincidence(program, slot, likeness);
  });
}

}  // namespace sonotrace
