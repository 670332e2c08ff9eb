/*
 * Forwards an image-set count to the implementation the kernel registry holds active, adding no
 * checks itself.
 */
#include "engine/image_set_kernel.h"

#include "engine/kernels/registry.h"

namespace sonotrace {

void CountImageSet(SignWindowSpan sign_window, const ImageSet& set, CountKind kind,
                   std::span<SlotStats> stats) {
  kernels::ActiveKernelVariant().count_image_set(sign_window, set, kind, stats);
}

}  // namespace sonotrace
