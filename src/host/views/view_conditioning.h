// How a view turns samples into slope bits, for the input block by block and for a
// pattern's three seconds at once. The specified conditioning is the program's own
// (SmoothBlock twice over, unsigned slopes) on a state of the view's own, so the program's
// state is never touched; the signed one smooths once and compares neighbours as signed
// numbers, so a quiet high pitch over a strong low rumble still shows its slopes.
#pragma once

#include <cstdint>
#include <span>

#include "engine/work_area.h"
#include "program/conditioning_state.h"
#include "program/pattern_file_layout.h"

namespace sonotrace::host::views {

enum class Conditioning : uint8_t { kSpecified, kSigned };

// The carried state of one view's input: the smoothing pair and the last smoothed sample.
class ViewConditioner {
 public:
  explicit ViewConditioner(Conditioning kind) : kind_(kind) {}

  Conditioning kind() const { return kind_; }
  // The slope bits of one 256-sample input block into `head`, laid as the comparison's
  // head is (newest sample bit 0); the state runs on into the next block.
  void Block(std::span<const int16_t, kBlockSamples> samples, std::span<uint8_t, kHeadBytes> head);

 private:
  Conditioning kind_;
  ConditioningState specified_{};  // the specified conditioning's pair and slope
  int16_t two_back_ = 0;           // the signed one's: raw samples two back and one back
  int16_t one_back_ = 0;
  int16_t previous_ = 0;  // and the last smoothed sample
};

// A pattern's image in view `kind`: smoothed from the state (first sample, first sample) as
// the program's pattern images are, the slope state starting at 0.
void MakeViewImage(Conditioning kind, std::span<const int16_t, kPatternSamples> samples,
                   std::span<uint8_t, kImageBytes> image);

// The signed conditioning as it reads, sample by sample, on its carried values: one pass of
// the 1/4, 1/2, 1/4 filter, then bit 1 where a smoothed sample is greater than the one
// before it as signed 16-bit numbers. Writes samples.size() / 16 words, laid as
// MakeSlopeBits lays them.
void SignedSlopeBits(int16_t& two_back, int16_t& one_back, int16_t& previous,
                     std::span<const int16_t> samples, std::span<uint8_t> destination);

}  // namespace sonotrace::host::views
