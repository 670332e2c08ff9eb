#include "engine/image_set_kernel.h"

namespace sonotrace {

void CountImageSet(SignWindowSpan sign_window, const ImageSet& set, CountKind kind,
                   std::span<SlotStats> stats) {
  CountImageSetReference(sign_window, set, kind, stats);
}

}  // namespace sonotrace
