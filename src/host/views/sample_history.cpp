/*
 * Keeps the newest samples in a ring where position p lives in slot p % size. Append and Read both
 * rely on that rule, and `end_` alone tells which positions are held: the last `size` before it.
 */
#include "host/views/sample_history.h"

#include <algorithm>

namespace sonotrace::host::views {

// At least one slot, since the size is used as a divisor.
SampleHistory::SampleHistory(std::size_t capacity) : ring_(std::max<std::size_t>(capacity, 1)) {}

void SampleHistory::Append(std::span<const int16_t> samples) {
  const std::size_t size = ring_.size();
  // Only the newest `size` samples can be kept.
  if (samples.size() > size) {
    // Skipped samples still advance the position: with 4 slots, appending 6 samples to an empty
    // history keeps positions 2..5, with 4 and 5 in slots 0 and 1.
    end_ += static_cast<int64_t>(samples.size() - size);
    samples = samples.last(size);
  }
  std::size_t at = static_cast<std::size_t>(end_ % static_cast<int64_t>(size));
  while (!samples.empty()) {
    const std::size_t run = std::min(samples.size(), size - at);
    std::copy_n(samples.begin(), run, ring_.begin() + static_cast<std::ptrdiff_t>(at));
    samples = samples.subspan(run);
    end_ += static_cast<int64_t>(run);
    at = 0;
  }
}

bool SampleHistory::Read(int64_t first, std::span<int16_t> out) const {
  const auto size = static_cast<int64_t>(ring_.size());
  const auto count = static_cast<int64_t>(out.size());
  if (first < 0 || first + count > end_ || first < end_ - size) {
    std::ranges::fill(out, int16_t{0});
    return false;
  }
  for (int64_t i = 0; i < count; ++i) {
    out[static_cast<std::size_t>(i)] = ring_[static_cast<std::size_t>((first + i) % size)];
  }
  return true;
}

}  // namespace sonotrace::host::views
