// The implementations of CountImageSet, one per instruction set as the comparison's
// kernels (kernel.h); the registry pairs each with the comparison kernel of its name.
#pragma once

#include "engine/image_set_kernel.h"

namespace sonotrace::kernels {

// image_set_portable.cpp; image_set_popcnt.cpp, image_set_avx2.cpp, image_set_avx512.cpp on
// x86; image_set_neon.cpp on 64-bit ARM. The reference is CountImageSetReference.
void CountImageSetPortable(SignWindowSpan sign_window, const ImageSet& set, CountKind kind,
                           std::span<SlotStats> stats);
void CountImageSetPopcnt(SignWindowSpan sign_window, const ImageSet& set, CountKind kind,
                         std::span<SlotStats> stats);
void CountImageSetAvx2(SignWindowSpan sign_window, const ImageSet& set, CountKind kind,
                       std::span<SlotStats> stats);
void CountImageSetAvx512(SignWindowSpan sign_window, const ImageSet& set, CountKind kind,
                         std::span<SlotStats> stats);
void CountImageSetNeon(SignWindowSpan sign_window, const ImageSet& set, CountKind kind,
                       std::span<SlotStats> stats);

}  // namespace sonotrace::kernels
