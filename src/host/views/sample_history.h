// The recent input samples by position (sample 0 the first the comparison's input gave), as
// the counting input reads them. The card reads ahead of the comparison (a sample, or up to
// hundreds of blocks for steps computed ahead), so the history keeps far more than a block:
// a view asks for a block at a position behind the newest sample read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sonotrace::host::views {

class SampleHistory {
 public:
  // 2^18 samples: more than the longest look ahead (440 blocks) plus three seconds.
  static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 18;

  explicit SampleHistory(std::size_t capacity = kDefaultCapacity);

  // The next samples of the input, in order.
  void Append(std::span<const int16_t> samples);
  // Samples [first, first + out.size()) into `out`; false (and `out` zeros) when any of
  // them is not held: not read yet, before position 0 or no longer kept.
  bool Read(int64_t first, std::span<int16_t> out) const;

  int64_t end() const { return end_; }  // the position after the newest sample
  std::size_t capacity() const { return ring_.size(); }

 private:
  std::vector<int16_t> ring_;
  int64_t end_ = 0;
};

}  // namespace sonotrace::host::views
