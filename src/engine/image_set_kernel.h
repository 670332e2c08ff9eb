// Counting one SignWindow against any number of images, each with an optional mask: the
// work of the extra event views, which compare the input with more images than the twelve
// Slots (a pattern at several speeds, in several views). The moves are those of the
// comparison's kernels, so with every mask bit set, the kind of the comparison's kernel and
// the Slots' images, the SlotStats equal that kernel's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/work_area.h"
#include "program/comparison_state.h"

namespace sonotrace {

// Agreements (the one-pattern kernel's kind) or differences (the kernels of 5..12).
enum class CountKind : uint8_t { kAgreements, kDifferences };

// Images and masks laid as the PatternImages are, 2304 bytes each, one after the other. A
// mask bit 1 means the bit of its image counts; no masks means every bit counts.
struct ImageSet {
  std::span<const uint8_t> images;  // count() * kImageBytes
  std::span<const uint8_t> masks;   // empty, or as long as `images`
  std::size_t count() const { return images.size() / kImageBytes; }
};

using SignWindowSpan = std::span<uint8_t, kSignWindowBytes>;
using ImageSetFunction = void (*)(SignWindowSpan sign_window, const ImageSet& set, CountKind kind,
                                  std::span<SlotStats> stats);

// Moves the head of `sign_window` into its window one bit at a time, 256 moves, leaving the
// SignWindow as the comparison's kernels leave it, and after every move counts the window
// against each image under its mask; stats[i] gets the sum, maximum and minimum of image
// i's 256 counts. `stats` must hold at least set.count() entries (no more are written).
// The implementation is the one the kernel registry chose for this run.
void CountImageSet(SignWindowSpan sign_window, const ImageSet& set, CountKind kind,
                   std::span<SlotStats> stats);

// The literal form, the one the fast ones are checked against.
void CountImageSetReference(SignWindowSpan sign_window, const ImageSet& set, CountKind kind,
                            std::span<SlotStats> stats);

}  // namespace sonotrace
