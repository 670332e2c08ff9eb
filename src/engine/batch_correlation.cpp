/*
 * Computes kernel statistics for a run of consecutive calls by convolving the stream's bits with
 * bit-reversed images, two images to a transform. SetImages prepares and caches the image spectra
 * and must come before Compute. Compute transforms the stream once, multiplies it by each pair's
 * spectrum, then turns the correlations into differences using the counts of set bits. The results
 * stay in the object until the next Compute, so changed images need a new Compute before the
 * statistics are read.
 */
#include "engine/batch_correlation.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "platform/vector_clones.h"

namespace sonotrace {
namespace {

constexpr uint32_t kPairShift = 15;  // a count is at most 18432 < 2^15
// Keeps the first image's count from carrying into the second's bits: counts 3 and 5 pack as 3 + 5
// * 32768 = 163843, which splits back into 3 and 5.
static_assert(kImageBits < (1 << kPairShift));
static_assert(uint64_t{kImageBits} * ((uint64_t{1} << kPairShift) + 1) < kTransformModulus);
// Met with equality at the limit: 440 * 256 + 18432 = 131072.
static_assert(BatchCorrelation::kMaxCalls * kBlockSamples + kImageBits <=
              BatchCorrelation::kTransformSize);

// The rule of the kernels' StatsOfDifferences: agreements for the one-pattern kernel.
void SetStats(int kernel, uint32_t sum, uint32_t smallest, uint32_t largest, SlotStats& stats) {
  // Taking the complement swaps the extremes: the smallest difference gives the maximum agreement.
  // With differences from 8000 to 10000, agreements run from 8432 to 10432.
  if (kernel == 1) {  // agreements: 18432 - d
    stats.sum = kBlockSamples * uint32_t{kernels::kMaxCount} - sum;
    stats.maximum = static_cast<uint16_t>(kernels::kMaxCount - smallest);
    stats.minimum = static_cast<uint16_t>(kernels::kMaxCount - largest);
  } else {
    stats.sum = sum;
    stats.maximum = static_cast<uint16_t>(largest);
    stats.minimum = static_cast<uint16_t>(smallest);
  }
}

struct BlockDifferences {
  uint32_t sum[2] = {0, 0};
  uint32_t smallest[2] = {kernels::kMaxCount, kernels::kMaxCount};
  uint32_t largest[2] = {0, 0};
};

// Sum, minimum and maximum of the differences of one block's 256 alignments for both images
// of a pair, branch-free so that it is vectorised.
SONOTRACE_VECTOR_CLONES BlockDifferences DifferencesOfBlock(const uint32_t* correlations,
                                                            const uint32_t* window_ones,
                                                            uint32_t ones_a, uint32_t ones_b) {
  uint32_t sum_a = 0, smallest_a = kernels::kMaxCount, largest_a = 0;
  uint32_t sum_b = 0, smallest_b = kernels::kMaxCount, largest_b = 0;
  for (std::size_t k = 0; k < kBlockSamples; ++k) {
    const uint32_t packed = correlations[k];
    // The subtraction cannot go below zero, since the common ones exceed neither the window's ones
    // nor the image's. For example, 9000 + 9200 - 2 * 5000 = 8200 differing bits.
    const uint32_t d_a = window_ones[k] + ones_a - 2 * (packed & ((1u << kPairShift) - 1));
    const uint32_t d_b = window_ones[k] + ones_b - 2 * (packed >> kPairShift);
    sum_a += d_a;
    smallest_a = std::min(smallest_a, d_a);
    largest_a = std::max(largest_a, d_a);
    sum_b += d_b;
    smallest_b = std::min(smallest_b, d_b);
    largest_b = std::max(largest_b, d_b);
  }
  BlockDifferences d;
  d.sum[0] = sum_a;
  d.sum[1] = sum_b;
  d.smallest[0] = smallest_a;
  d.smallest[1] = smallest_b;
  d.largest[0] = largest_a;
  d.largest[1] = largest_b;
  return d;
}

// Bits count from the least significant end of each byte: t = 10 reads bit 2 of byte 1.
inline uint32_t BitOf(std::span<const uint8_t> bytes, std::size_t t) {
  return (bytes[t >> 3] >> (t & 7)) & 1u;
}

}  // namespace

BatchCorrelation::BatchCorrelation()
    : transform_(kTransformSize),
      signal_(kTransformSize),
      product_(kTransformSize),
      ones_before_(kTransformSize + 1),
      window_ones_(static_cast<std::size_t>(kMaxCalls) * kBlockSamples),
      stats_(kMaxCalls) {}

void BatchCorrelation::SetImages(int patterns, std::span<const uint8_t> images) {
  const int kernel = kernels::KernelPatterns(patterns);
  const std::size_t bytes = static_cast<std::size_t>(kernel) * kImageBytes;
  assert(images.size() >= bytes);
  images = images.first(bytes);
  // Compares contents with the stored copy, so a caller may reuse its buffer for new images and
  // still get new spectra.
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
    // With an odd kernel size the last pair holds one image, and its upper count stays zero.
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
  // Clears both the previous transform, which was made in place, and the tail beyond a shorter
  // stream.
  std::fill(signal_.begin(), signal_.end(), 0u);
  ones_before_[0] = 0;
  for (std::size_t t = 0; t < bits; ++t) {
    signal_[t] = BitOf(stream, t);
    ones_before_[t + 1] = ones_before_[t] + signal_[t];
  }
  transform_.Forward(signal_);
  const std::size_t alignments = static_cast<std::size_t>(calls) * kBlockSamples;
  for (std::size_t t = 0; t < alignments; ++t) {
    // Prefix sums give each window's ones in one subtraction, whatever its length.
    window_ones_[t] = ones_before_[t + kImageBits] - ones_before_[t];
  }

  for (std::size_t pair = 0; pair < pair_spectra_.size(); ++pair) {
    transform_.InverseOfProduct(signal_, pair_spectra_[pair], product_);
    const auto a = static_cast<std::size_t>(2 * pair);
    const bool has_b = static_cast<int>(a) + 1 < kernel_;
    const auto ones_a = static_cast<uint32_t>(image_ones_[a]);
    // The full convolution can outrun the transform, but the wrapped part misses what is read: at
    // 440 calls its last index, 149502, lands on 18430, just below the first element used.
    const auto ones_b = has_b ? static_cast<uint32_t>(image_ones_[a + 1]) : 0u;
    // Element t + 18431 of the product is alignment t.
    const uint32_t* correlations = product_.data() + (kImageBits - 1);
    for (int g = 0; g < calls; ++g) {
      const std::size_t first = static_cast<std::size_t>(g) * kBlockSamples;
      const BlockDifferences d =
          DifferencesOfBlock(correlations + first, window_ones_.data() + first, ones_a, ones_b);
      kernels::SlotStatsBlock& stats = stats_[static_cast<std::size_t>(g)];
      SetStats(kernel_, d.sum[0], d.smallest[0], d.largest[0], stats[a]);
      // Without a second image, the second set of differences is merely the window's ones, so it
      // is dropped.
      if (has_b) SetStats(kernel_, d.sum[1], d.smallest[1], d.largest[1], stats[a + 1]);
    }
  }
}

}  // namespace sonotrace
