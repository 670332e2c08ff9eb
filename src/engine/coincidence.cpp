#include "engine/coincidence.h"

#include "program/program.h"

namespace sonotrace {

void RecordCoincidence(Program& program, uint8_t slot, uint8_t likeness) {
  if (slot >= kMaxSlots) return;
  ComparisonState& comparison = program.comparison;
  SlotLevel& level = comparison.slot_levels[slot];
  level.likeness = likeness;
  // The threshold is read on every call, so a change takes effect on the next turn.
  if (likeness < program.settings.threshold) {
    level.above_threshold = 0;
    return;
  }
  if (level.above_threshold != 0) return;  // the coincidence that began earlier goes on
  level.above_threshold = 1;
  if (program.record_coincidence != nullptr) program.record_coincidence(program, slot, likeness);
}

}  // namespace sonotrace
