/*
 * Turns samples into slope bits and scores how evenly a pattern agrees with the input.
 * MakeConsistencyPattern prepares a pattern; each measurement builds an InputBits from its input,
 * finds the window with the fewest differing bits, splits that window's agreement into parts and
 * reduces the parts to one percent value. ComputeConsistency counts the windows afresh, while
 * ConsistencyMeter keeps the whole-window counts between calls and moves them along with the
 * position. Both finish through AlignFrom and ConsistencyFromExcess.
 */
#include "host/views/consistency.h"

#include <algorithm>
#include <bit>

#include "engine/kernels/registry.h"
#include "engine/sample_bytes.h"
#include "engine/smoothing.h"
#include "program/conditioning_state.h"

namespace sonotrace::host::views {
namespace {

constexpr int kPartWords = kConsistencyPartBits / 64;  // 48
// The input's bits: one per sample after the lead-in and the two the filter's rise needs.
constexpr int kInputFirstBit = kConsistencyLeadInSamples + 2;
// Equals 18432 + 1791: one full window plus one bit for each further alignment.
constexpr int kInputBits = kConsistencyInputSamples - kInputFirstBit;  // 20223
// 20223 bits fill 316 words; the 317th stays zero so that the shifting loop can read word w + 1.
constexpr int kInputWords = (kInputBits + 63) / 64 + 1;                // one spare for shifts

// The program's own smoothing (both passes) over the whole span, from the state (first,
// first); what that start leaves in the first outputs lies within the lead-in.
std::vector<int16_t> SmoothTwice(std::span<const int16_t> samples) {
  // The filter works in place on sample bytes, hence the conversion there and back. The state is
  // new on each call, so nothing carries over; `samples` must not be empty, since its first sample
  // seeds the state.
  std::vector<uint8_t> bytes(samples.size_bytes());
  StoreSamples(samples, bytes.data());
  ConditioningState state;
  state.two_back = state.one_back = samples.front();
  SmoothBlock(state, bytes);
  std::vector<int16_t> out(samples.size());
  LoadSamples(bytes.data(), out);
  return out;
}

// Unsigned order puts negative samples above the others: 0 to -1 (65535) is a rise, -1 to 0 is
// not. Equal samples are no rise, so a flat stretch gives 0 bits.
bool Rises(int16_t now, int16_t before) {
  return static_cast<uint16_t>(now) > static_cast<uint16_t>(before);
}

// The sum needs 64 bits: a part of 3072 full-scale samples reaches about 3.3e12.
int64_t Energy(std::span<const int16_t> samples) {
  int64_t sum = 0;
  for (const int16_t sample : samples) sum += int64_t{sample} * sample;
  return sum;
}

}  // namespace

ConsistencyPattern MakeConsistencyPattern(std::span<const int16_t, kPatternSamples> samples) {
  // Bit 0 compares the first sample with the one before it, so the lead-in also supplies that
  // predecessor.
  std::vector<int16_t> led(kConsistencyLeadInSamples, samples[0]);
  led.insert(led.end(), samples.begin(), samples.end());
  const std::vector<int16_t> smoothed = SmoothTwice(led);
  ConsistencyPattern pattern;
  for (int k = 0; k < kPatternSamples; ++k) {
    const auto at = static_cast<std::size_t>(kConsistencyLeadInSamples + k);
    if (Rises(smoothed[at], smoothed[at - 1])) {
      pattern.bits[static_cast<std::size_t>(k / 64)] |= uint64_t{1} << (k % 64);
    }
  }
  std::array<int64_t, kConsistencyParts> energy{};
  for (int part = 0; part < kConsistencyParts; ++part) {
    energy[static_cast<std::size_t>(part)] = Energy(samples.subspan(
        static_cast<std::size_t>(part * kConsistencyPartBits), kConsistencyPartBits));
  }
  const int64_t loudest = *std::ranges::max_element(energy);
  for (std::size_t part = 0; part < energy.size(); ++part) {
    // Multiplying avoids a rounded division: with a loudest part of 5000, an energy of 50 still
    // counts and 49 does not. In a silent pattern each part compares 0 with 0 and counts as
    // sounding.
    pattern.sounding[part] = energy[part] * kSoundingPartRatio >= loudest;
  }
  return pattern;
}

int ConsistencyFromExcess(std::span<const int, kConsistencyParts> excess,
                          std::span<const bool, kConsistencyParts> sounding) {
  int64_t parts = 0;
  int64_t total = 0;
  int64_t weakest = 0;
  for (std::size_t part = 0; part < excess.size(); ++part) {
    if (!sounding[part]) continue;
    // The first sounding part sets the starting value; starting from 0 would hide a weakest part
    // above 0.
    weakest = parts == 0 ? excess[part] : std::min<int64_t>(weakest, excess[part]);
    total += excess[part];
    ++parts;
  }
  // This also covers the case of no sounding part, and leaves only positive divisors for the
  // division below.
  if (total <= 0) return 0;
  // The weakest part as a percentage of the average: excesses 3000 and 1000 give 100 * 2 * 1000 /
  // 4000 = 50.
  const int64_t numerator = 100 * parts * weakest;
  int64_t value = numerator / total;
  // Excesses 3000 and -100 give -20000 / 2900, which truncates to -6 and floors to -7.
  if (numerator % total != 0 && numerator < 0) --value;  // floor, not truncation
  // The weakest is at most the average, so only the lower bound can take effect: 3000 and -2000
  // give -400, returned as -100.
  return static_cast<int>(std::clamp<int64_t>(value, -100, 100));
}

int DifferingBitsPlain(const uint64_t* a, const uint64_t* b) {
  int differ = 0;
  for (int i = 0; i < kConsistencyWords; ++i) differ += std::popcount(a[i] ^ b[i]);
  return differ;
}

namespace {

#if defined(__x86_64__)
// The same with the instruction: the build targets CPUs without it, nearly every one has it.
[[gnu::target("popcnt")]] int DifferingBitsPopcnt(const uint64_t* a, const uint64_t* b) {
  int differ = 0;
  for (int i = 0; i < kConsistencyWords; ++i) differ += __builtin_popcountll(a[i] ^ b[i]);
  return differ;
}
#endif

using DifferingBitsFunction = int (*)(const uint64_t*, const uint64_t*);

DifferingBitsFunction ChooseDifferingBits() {
#if defined(__x86_64__)
  if ((kernels::DetectedCpuFeatures() & kernels::kCpuPopcnt) != 0) return DifferingBitsPopcnt;
#endif
  return DifferingBitsPlain;
}

// The input's slope bits shifted by each bit offset, so every alignment reads whole words.
class InputBits {
 public:
  explicit InputBits(std::span<const int16_t, kConsistencyInputSamples> input) {
    const std::vector<int16_t> smoothed = SmoothTwice(input);
    std::array<uint64_t, kInputWords> bits{};
    for (int b = 0; b < kInputBits; ++b) {
      const auto at = static_cast<std::size_t>(kInputFirstBit + b);
      if (Rises(smoothed[at], smoothed[at - 1])) {
        bits[static_cast<std::size_t>(b / 64)] |= uint64_t{1} << (b % 64);
        any_rise_ = true;
      }
    }
    for (int shift = 0; shift < 64; ++shift) {
      // Bit i of row `shift` is input bit i + shift, joined from two neighbouring words.
      for (int w = 0; w + 1 < kInputWords; ++w) {
        const uint64_t low = bits[static_cast<std::size_t>(w)] >> shift;
        // Shifting a 64-bit value by 64 is undefined, so shift 0 takes nothing from the next word.
        const uint64_t high =
            shift == 0 ? 0 : bits[static_cast<std::size_t>(w + 1)] << (64 - shift);
        shifted_[static_cast<std::size_t>(shift)][static_cast<std::size_t>(w)] = low | high;
      }
    }
  }

  bool any_rise() const { return any_rise_; }
  // The window of alignment `alignment` as kConsistencyWords words.
  const uint64_t* Window(int alignment) const {
    // Alignment 130 is row 2 from word 2, as 2 * 64 + 2 = 130. The last one, 1791, is row 63 from
    // word 27 and ends at word 314, within the 316 filled words. The pointer is valid only while
    // this object lives.
    return shifted_[static_cast<std::size_t>(alignment % 64)].data() + alignment / 64;
  }

  // The bits of window `alignment` that differ from the pattern's.
  int Differ(const ConsistencyPattern& pattern, int alignment) const {
    return DifferingBits(Window(alignment), pattern.bits.data());
  }

  // The best alignment for `pattern` and its parts' excesses.
  int Align(const ConsistencyPattern& pattern, std::span<int, kConsistencyParts> excess) const {
    std::vector<int> differ(kConsistencyAlignments);
    for (int alignment = 0; alignment < kConsistencyAlignments; ++alignment) {
      differ[static_cast<std::size_t>(alignment)] = Differ(pattern, alignment);
    }
    return AlignFrom(pattern, differ, excess);
  }

  // The same from each window's differing bits.
  int AlignFrom(const ConsistencyPattern& pattern, std::span<const int> differ,
                std::span<int, kConsistencyParts> excess) const {
    // The fewest differing bits is the most agreeing ones; ties keep the earliest end.
    const int best = static_cast<int>(std::ranges::min_element(differ) - differ.begin());
    const uint64_t* words = Window(best);
    for (int part = 0; part < kConsistencyParts; ++part) {
      // `differ` outside holds whole-window totals, which cannot be split, so the chosen window is
      // counted again part by part. This inner counter hides the parameter.
      int differ = 0;
      for (int i = part * kPartWords; i < (part + 1) * kPartWords; ++i) {
        differ += std::popcount(words[i] ^ pattern.bits[static_cast<std::size_t>(i)]);
      }
      // Agreeing minus differing bits: 3072 for a perfect part, 0 when half of the bits (1536)
      // differ, -3072 when none agree.
      excess[static_cast<std::size_t>(part)] =
          2 * (kConsistencyPartBits - differ) - kConsistencyPartBits;
    }
    return best;
  }

 private:
  std::vector<std::array<uint64_t, kInputWords>> shifted_ =
      std::vector<std::array<uint64_t, kInputWords>>(64);
  bool any_rise_ = false;
};

}  // namespace

int DifferingBits(const uint64_t* a, const uint64_t* b) {
  // The CPU is asked on the first call only; later calls go through the stored pointer.
  static const DifferingBitsFunction chosen = ChooseDifferingBits();
  return chosen(a, b);
}

int AlignConsistency(std::span<const int16_t, kConsistencyInputSamples> input,
                     const ConsistencyPattern& pattern, std::span<int, kConsistencyParts> excess) {
  return InputBits(input).Align(pattern, excess);
}

void ComputeConsistency(std::span<const int16_t, kConsistencyInputSamples> input,
                        std::span<const ConsistencyPattern> patterns, std::span<int> values) {
  // Entries beyond the number of patterns keep this 0.
  std::ranges::fill(values, 0);
  if (patterns.empty()) return;
  const InputBits bits(input);
  if (!bits.any_rise()) return;  // silence matches nothing
  const std::size_t count = std::min(patterns.size(), values.size());
  for (std::size_t p = 0; p < count; ++p) {
    std::array<int, kConsistencyParts> excess{};
    bits.Align(patterns[p], excess);
    values[p] = ConsistencyFromExcess(excess, patterns[p].sounding);
  }
}

ConsistencyMeter::ConsistencyMeter(std::vector<ConsistencyPattern> patterns)
    : patterns_(std::move(patterns)),
      differ_(patterns_.size(), std::vector<int>(kConsistencyAlignments)) {}

void ConsistencyMeter::Measure(int64_t position,
                               std::span<const int16_t, kConsistencyInputSamples> input,
                               std::span<int> values) {
  std::ranges::fill(values, 0);
  if (patterns_.empty()) return;
  const InputBits bits(input);
  // Windows of the last position that are windows of this one keep their counts.
  const int64_t moved = position - last_position_;
  // Counts are reused only when the position stays or moves on by less than 1792; a step back or a
  // longer jump counts every window again. The samples that overlap the last call's input must be
  // unchanged.
  const bool keep = last_position_ >= 0 && moved >= 0 && moved < kConsistencyAlignments;
  const int kept = keep ? kConsistencyAlignments - static_cast<int>(moved) : 0;
  for (std::size_t p = 0; p < patterns_.size(); ++p) {
    std::vector<int>& differ = differ_[p];
    if (kept > 0 && moved > 0) {
      // After 256 samples the old window 256 is the new window 0: counts 256..1791 move to
      // 0..1535, and the loop below counts 1536..1791. At an unchanged position `kept` is 1792 and
      // nothing is moved or counted.
      std::copy(differ.begin() + static_cast<std::ptrdiff_t>(moved), differ.end(), differ.begin());
    }
    for (int alignment = kept; alignment < kConsistencyAlignments; ++alignment) {
      differ[static_cast<std::size_t>(alignment)] = bits.Differ(patterns_[p], alignment);
    }
  }
  last_position_ = position;
  // This test comes after the counts are updated, and they are updated even for patterns that have
  // no room in `values`, so that the next position can reuse them.
  if (!bits.any_rise()) return;  // silence matches nothing
  const std::size_t count = std::min(patterns_.size(), values.size());
  for (std::size_t p = 0; p < count; ++p) {
    std::array<int, kConsistencyParts> excess{};
    bits.AlignFrom(patterns_[p], differ_[p], excess);
    values[p] = ConsistencyFromExcess(excess, patterns_[p].sounding);
  }
}

}  // namespace sonotrace::host::views
