#include "platform/devices/sb16/chunk_mix.h"

#include <algorithm>

#include "platform/devices/sb16/gain_curve.h"

namespace sonotrace::platform {
namespace {

// One term at a factor of at most 2^27 (x8, the highest a single source reaches) in 32-bit
// lanes, which the compiler vectorises. With factor = high * 2^12 + low (0 <= low < 2^12),
// sample * factor + 2^23 = 2^12 * A + B with A = sample * high and B = sample * low + 2^23,
// and floor((2^12 * A + B) / 2^24) = floor((A + floor(B / 2^12)) / 2^12): the low 12 bits of
// B cannot carry past a multiple of 2^24. |A| <= 2^30 and |B| < 2^28, so nothing overflows.
constexpr int64_t kMaxSplitFactorQ24 = int64_t{1} << 27;
constexpr int kSplitBits = 12;

void ScaleSplit(const int16_t* samples, int64_t factor_q24, std::span<int16_t> out) {
  const auto high = static_cast<int32_t>(factor_q24 >> kSplitBits);
  const auto low = static_cast<int32_t>(factor_q24 & ((1 << kSplitBits) - 1));
  constexpr int32_t kHalf = int32_t{1} << (kGainFractionBits - 1);
  const std::size_t count = out.size();
  int16_t* dest = out.data();
  for (std::size_t k = 0; k < count; ++k) {
    const int32_t sample = samples[k];
    const int32_t rounded = (sample * high + ((sample * low + kHalf) >> kSplitBits)) >> kSplitBits;
    dest[k] = static_cast<int16_t>(std::clamp<int32_t>(rounded, INT16_MIN, INT16_MAX));
  }
}

}  // namespace

void MixToPcm16Scaled(std::span<const Sb16MixTerm> terms, std::span<int16_t> out) {
  const std::size_t count = out.size();
  if (terms.empty()) {
    std::fill(out.begin(), out.end(), int16_t{0});
    return;
  }
  if (terms.size() == 1) {
    const Sb16MixTerm& term = terms[0];
    if (term.factor_q24 > 0 && term.factor_q24 <= kMaxSplitFactorQ24) {
      ScaleSplit(term.samples, term.factor_q24, out);
      return;
    }
  }
  for (std::size_t k = 0; k < count; ++k) {
    int64_t sum = 0;
    for (const Sb16MixTerm& term : terms) sum += term.samples[k] * term.factor_q24;
    out[k] = ApplyGainQ24(sum);
  }
}

void MixToQ24(std::span<const Sb16MixTerm> terms, std::span<int64_t> out) {
  std::fill(out.begin(), out.end(), int64_t{0});
  for (const Sb16MixTerm& term : terms) {
    for (std::size_t k = 0; k < out.size(); ++k) out[k] += term.samples[k] * term.factor_q24;
  }
}

}  // namespace sonotrace::platform
