// The mix of one chunk of ticks: each input's samples times its factor, summed, for the
// capture and the monitored output. The mixer cannot change inside a chunk, so its factors
// are decoded once per chunk into terms, one per input stream that is heard: sources that
// share a stream add their factors (s * a + s * b is s * (a + b) in integers), a factor of 0
// gives no term, and the common cases (no term, one term at unity, one term at a plain
// factor) run as tight loops. The result is exactly the sum over the sources of
// sample * factor, rounded once by ApplyGainQ24 (tests/platform/devices/sb16/chunk_mix_tests.cpp compares
// them on random mixer states and samples).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "platform/devices/sb16/gain_curve.h"
#include "platform/devices/sb16/mixer.h"

namespace sonotrace::platform {

// The factors of one chunk per input stream (stream indices 0 .. kSb16SourceCount - 1).
struct Sb16StreamFactors {
  std::array<int64_t, kSb16SourceCount> capture_q24{};
  std::array<int64_t, kSb16SourceCount> monitor_q24{};
};

// Adds each source's factors to the stream it reads (`source_stream`, -1 for none) when that
// stream has started; the capture factors only with `capture`, the monitor's with `monitor`.
inline Sb16StreamFactors FactorsPerStream(const Sb16MixFactors& factors,
                                          const std::array<int, kSb16SourceCount>& source_stream,
                                          const std::array<bool, kSb16SourceCount>& stream_started,
                                          bool capture, bool monitor) {
  Sb16StreamFactors per_stream;
  for (int source = 0; source < kSb16SourceCount; ++source) {
    const int index = source_stream[source];
    if (index < 0 || !stream_started[index]) continue;
    if (capture) per_stream.capture_q24[index] += factors.capture_q24[source];
    if (monitor) per_stream.monitor_q24[index] += factors.monitor_q24[source];
  }
  return per_stream;
}

// One input's samples for the chunk and the factor they are heard at (never 0).
struct Sb16MixTerm {
  const int16_t* samples = nullptr;
  int64_t factor_q24 = 0;
};

// The terms of one path (capture or monitor): at most one per stream.
class Sb16MixTerms {
 public:
  void Add(const int16_t* samples, int64_t factor_q24) {
    if (factor_q24 != 0) terms_[static_cast<std::size_t>(count_++)] = {samples, factor_q24};
  }
  std::span<const Sb16MixTerm> terms() const {
    return {terms_.data(), static_cast<std::size_t>(count_)};
  }

 private:
  std::array<Sb16MixTerm, kSb16SourceCount> terms_{};
  int count_ = 0;
};

// out[k] = ApplyGainQ24(sum of samples[k] * factor_q24 over the terms). (Inline: a single
// term at unity, a capture's usual case, is a copy; MixToPcm16Scaled does every case.)
void MixToPcm16Scaled(std::span<const Sb16MixTerm> terms, std::span<int16_t> out);
inline void MixToPcm16(std::span<const Sb16MixTerm> terms, std::span<int16_t> out) {
  if (terms.size() == 1 && terms[0].factor_q24 == kUnityGainQ24) {
    // (sample * 2^24 + 2^23) >> 24 is the sample itself.
    std::copy_n(terms[0].samples, out.size(), out.begin());
    return;
  }
  MixToPcm16Scaled(terms, out);
}
// out[k] = the same sum in Q24, not rounded (playback adds its own path before rounding).
void MixToQ24(std::span<const Sb16MixTerm> terms, std::span<int64_t> out);

}  // namespace sonotrace::platform
