#include "engine/batch_correlation.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace sonotrace {
namespace {

constexpr uint32_t kPairShift = 15;  // a count is at most 18432 < 2^15
static_assert(kImageBits < (1 << kPairShift));
static_assert(uint64_t{kImageBits} * ((uint64_t{1} << kPairShift) + 1) < kTransformModulus);
static_assert(BatchCorrelation::kMaxCalls * kBlockSamples + kImageBits <=
              BatchCorrelation::kTransformSize);

inline uint32_t BitOf(std::span<const uint8_t> bytes, std::size_t t) {
  return (bytes[t >> 3] >> (t & 7)) & 1u;
}

}  // namespace

BatchCorrelation::BatchCorrelation()
    : transform_(kTransformSize),
      signal_(kTransformSize),
      product_(kTransformSize),
      ones_before_(kTransformSize + 1),
      stats_(kMaxCalls) {}

void BatchCorrelation::SetImages(int patterns, std::span<const uint8_t> images) {
  const int kernel = kernels::KernelPatterns(patterns);
  const std::size_t bytes = static_cast<std::size_t>(kernel) * kImageBytes;
  assert(images.size() >= bytes);
  images = images.first(bytes);
  if (kernel == kernel_ &&
      std::equal(images.begin(), images.end(), images_.begin(), images_.end())) {
    return;
  }
  kernel_ = kernel;
  images_.assign(images.begin(), images.end());
  pair_spectra_.assign(static_cast<std::size_t>((kernel + 1) / 2), {});
  for (int a = 0; a < kernel; a += 2) {
    std::vector<uint32_t>& spectrum = pair_spectra_[static_cast<std::size_t>(a / 2)];
    spectrum.assign(kTransformSize, 0);
    for (int slot = a; slot < std::min(a + 2, kernel); ++slot) {
      const std::span<const uint8_t> image =
          images.subspan(static_cast<std::size_t>(slot) * kImageBytes, kImageBytes);
      const uint32_t weight = slot == a ? 1u : 1u << kPairShift;
      int ones = 0;
      for (std::size_t i = 0; i < kImageBits; ++i) {
        const uint32_t bit = BitOf(image, i);
        ones += static_cast<int>(bit);
        // Reversed, so that the convolution's element t + 18431 is the correlation at t.
        spectrum[kImageBits - 1 - i] += bit * weight;
      }
      image_ones_[static_cast<std::size_t>(slot)] = ones;
    }
    transform_.Forward(spectrum);
    transform_.PrepareFactor(spectrum);
  }
}

void BatchCorrelation::Compute(std::span<const uint8_t> stream, int calls) {
  assert(kernel_ != 0 && calls >= 1 && calls <= kMaxCalls);
  assert(stream.size() >= StreamBytes(calls));
  calls_ = calls;
  const std::size_t bits = StreamBytes(calls) * 8;
  std::fill(signal_.begin(), signal_.end(), 0u);
  ones_before_[0] = 0;
  for (std::size_t t = 0; t < bits; ++t) {
    signal_[t] = BitOf(stream, t);
    ones_before_[t + 1] = ones_before_[t] + signal_[t];
  }
  transform_.Forward(signal_);

  for (std::size_t pair = 0; pair < pair_spectra_.size(); ++pair) {
    std::copy(signal_.begin(), signal_.end(), product_.begin());
    transform_.MultiplyInto(product_, pair_spectra_[pair]);
    transform_.InverseUnscaled(product_);
    const int a = static_cast<int>(2 * pair);
    for (int slot = a; slot < std::min(a + 2, kernel_); ++slot) {
      const bool high = slot != a;
      const auto image_ones = static_cast<uint32_t>(image_ones_[static_cast<std::size_t>(slot)]);
      for (int g = 0; g < calls; ++g) {
        uint32_t sum = 0;
        uint32_t smallest = kernels::kMaxCount;
        uint32_t largest = 0;
        const std::size_t first = static_cast<std::size_t>(g) * kBlockSamples;
        for (std::size_t t = first; t < first + kBlockSamples; ++t) {
          const uint32_t packed = product_[t + kImageBits - 1];
          const uint32_t common = high ? packed >> kPairShift : packed & ((1u << kPairShift) - 1);
          const uint32_t window_ones = ones_before_[t + kImageBits] - ones_before_[t];
          const uint32_t d = window_ones + image_ones - 2 * common;
          sum += d;
          smallest = std::min(smallest, d);
          largest = std::max(largest, d);
        }
        SlotStats& stats = stats_[static_cast<std::size_t>(g)][static_cast<std::size_t>(slot)];
        if (kernel_ == 1) {  // agreements: 18432 - d
          stats.sum = kBlockSamples * uint32_t{kernels::kMaxCount} - sum;
          stats.maximum = static_cast<uint16_t>(kernels::kMaxCount - smallest);
          stats.minimum = static_cast<uint16_t>(kernels::kMaxCount - largest);
        } else {
          stats.sum = sum;
          stats.maximum = static_cast<uint16_t>(largest);
          stats.minimum = static_cast<uint16_t>(smallest);
        }
      }
    }
  }
}

}  // namespace sonotrace
