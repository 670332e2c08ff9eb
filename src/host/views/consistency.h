// Consistency: whether a match holds over the whole pattern or only over part of it. A
// look-alike that shares some of a pattern's notes can reach the Likeness cap, but at its
// best alignment it leaves another part of the pattern at chance; a copy, even in noise,
// raises every part that holds sound. The value compares the weakest sounding part with the
// average of them, in exact integer arithmetic (an integer percent, -100..100), so the
// evaluation tool reads the same numbers the events use.
//
// Bits are the specified conditioning laid out plainly (bit i: smoothed sample i rises over
// smoothed sample i - 1, compared as unsigned 16-bit numbers, the program's filter run twice
// over the whole span, without the pair the comparison carries from block to block, so a
// window's bits depend on its own samples alone); the input is aligned at the best of the
// windows that end in this turn or the six before it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "program/pattern_file_layout.h"

namespace sonotrace::host::views {

inline constexpr int kConsistencyParts = 6;  // half a second each
inline constexpr int kConsistencyPartBits = kPatternSamples / kConsistencyParts;  // 3072
inline constexpr int kConsistencyWords = kPatternSamples / 64;                    // 288
// The alignments tried: windows ending at the position and the 1791 samples before it
// (this turn's 256 and six turns more), so a copy whose end the Likeness peak placed up to
// three turns early is still aligned.
inline constexpr int kConsistencyAlignments = 1792;
inline constexpr int kConsistencyLeadInSamples = 16;  // settle the filter before the first bit
// The input samples one value reads: from position - 20240 to the position itself.
inline constexpr int kConsistencyInputSamples =
    kConsistencyLeadInSamples + kConsistencyAlignments + kPatternSamples + 1;
// A part holds sound when its energy is within 20 dB of the loudest part's.
inline constexpr int64_t kSoundingPartRatio = 100;

// A pattern as the measure needs it: its slope bits (bit k of word k / 64 is sample k's) and
// which of its parts hold sound.
struct ConsistencyPattern {
  std::array<uint64_t, kConsistencyWords> bits{};
  std::array<bool, kConsistencyParts> sounding{};
};

// The pattern's bits, its filter started on its first sample repeated.
ConsistencyPattern MakeConsistencyPattern(std::span<const int16_t, kPatternSamples> samples);

// The value from the parts' excesses at the best alignment (2 * agreeing bits - 3072 each):
// over the sounding parts, 0 when their total is not above 0, else
// floor(100 * parts * weakest / total) within -100..100.
int ConsistencyFromExcess(std::span<const int, kConsistencyParts> excess,
                          std::span<const bool, kConsistencyParts> sounding);

// The bits of two windows of kConsistencyWords words that differ: the plain loop, and the
// one the CPU runs fastest (the popcount instruction where there is one), always equal.
int DifferingBitsPlain(const uint64_t* a, const uint64_t* b);
int DifferingBits(const uint64_t* a, const uint64_t* b);

// The best alignment of a pattern in the input samples [position - 20240, position]: the
// window (0: ending 1791 samples before the position, 1791: ending at it) with the most bits
// agreeing with the pattern's; of equal ones the earliest. The parts' excesses there into
// `excess`.
int AlignConsistency(std::span<const int16_t, kConsistencyInputSamples> input,
                     const ConsistencyPattern& pattern, std::span<int, kConsistencyParts> excess);

// Every pattern's value for the input samples [position - 20240, position] (samples before
// the input began as 0). An input without a single rising bit (silence) gives 0 for all.
void ComputeConsistency(std::span<const int16_t, kConsistencyInputSamples> input,
                        std::span<const ConsistencyPattern> patterns, std::span<int> values);

// ComputeConsistency for a run of positions: a window's bits depend only on its own samples
// (the filter forgets after four), so each Slot's agreement at a window is kept by the
// window's end position, and a position 256 samples on counts only the 256 new windows.
// Gives exactly what ComputeConsistency gives.
class ConsistencyMeter {
 public:
  explicit ConsistencyMeter(std::vector<ConsistencyPattern> patterns = {});

  std::size_t patterns() const { return patterns_.size(); }
  // The values at `position` from the input samples [position - 20240, position].
  void Measure(int64_t position, std::span<const int16_t, kConsistencyInputSamples> input,
               std::span<int> values);

 private:
  std::vector<ConsistencyPattern> patterns_;
  // Per pattern, the differing bits of each window of the last position (window 0 ends
  // 1791 samples before it).
  std::vector<std::vector<int>> differ_;
  int64_t last_position_ = -1;  // -1: nothing kept
};

}  // namespace sonotrace::host::views
