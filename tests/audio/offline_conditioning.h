// The conditioning of captured input computed offline, written straight from the filter and
// slope-bit rules, to check what the capture handler leaves in the SignWindow's head.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace sonotrace::test_support {

struct OfflineConditioning {
  int16_t two_back = 32767;
  int16_t one_back = 32767;
  uint16_t slope = 0;

  // Two passes of y = ((a/2 + x/2)/2) + b/2 (floor halves); both start from the state; the
  // state becomes the second pass's running pair.
  void Smooth(std::span<int16_t> samples) {
    auto pass = [&samples](int16_t a, int16_t b) {
      for (int16_t& sample : samples) {
        const int16_t x = sample;
        sample = static_cast<int16_t>((((a >> 1) + (x >> 1)) >> 1) + (b >> 1));
        a = b;
        b = x;
      }
      return std::array<int16_t, 2>{a, b};
    };
    pass(two_back, one_back);
    const auto state = pass(two_back, one_back);
    two_back = state[0];
    one_back = state[1];
  }

  // One bit per sample, newest sample bit 0 of the string: sample i of n lands at bit n-1-i.
  std::vector<uint8_t> SlopeBits(std::span<const int16_t> smoothed) {
    std::vector<uint8_t> bits(smoothed.size() / 8, 0);
    const std::size_t n = smoothed.size();
    for (std::size_t i = 0; i < n; ++i) {
      const auto v = static_cast<uint16_t>(smoothed[i]);
      const std::size_t p = n - 1 - i;
      if (slope < v) bits[p / 8] = static_cast<uint8_t>(bits[p / 8] | (1u << (p % 8)));
      slope = v;
    }
    return bits;
  }
};

}  // namespace sonotrace::test_support
