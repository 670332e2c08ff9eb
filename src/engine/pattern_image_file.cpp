// BuildPatternImage from a pattern file. Kept apart from the image building so that the
// building links and is tested without the pattern-file reader.
#include "engine/pattern_image.h"
#include "library/pattern_file.h"

namespace sonotrace {

PatternImageResult BuildPatternImage(Program& program, uint8_t n, uint8_t k) {
  ReadPatternSamples(program, n);
  const bool accepted = BuildPatternImageFromSamples(
      program, program.pc.Ram(kPatternSamplesAddress, kPatternSampleBytes), k);
  return PatternImageResult{.accepted = accepted, .pattern = n};
}

}  // namespace sonotrace
