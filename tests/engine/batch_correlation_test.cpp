// The batched correlation against the reference kernel: for every pattern count and stream
// kind, chosen calls of a full batch are run through the reference on the same SignWindow
// and images, and their SlotStats must be equal. The transform itself is held to a direct
// convolution, and its AVX2 path to its scalar one.
#include "engine/batch_correlation.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/modular_transform.h"
#include "support/kernel_fixture.h"

namespace sonotrace {
namespace {

using test_support::GetBit;
using test_support::SetBit;
using test_support::WorkAreaBuffer;

enum class StreamKind { kRandom, kAllOnes, kAllZeros, kAlternating, kPlanted, kSparse };

std::string KindName(StreamKind kind) {
  switch (kind) {
    case StreamKind::kRandom:
      return "random";
    case StreamKind::kAllOnes:
      return "all ones";
    case StreamKind::kAllZeros:
      return "all zeros";
    case StreamKind::kAlternating:
      return "alternating";
    case StreamKind::kPlanted:
      return "planted";
    case StreamKind::kSparse:
      return "sparse";
  }
  return "?";
}

constexpr int kCalls = BatchCorrelation::kMaxCalls;

// Images of different densities (acceptable ones are near half ones; unused places may hold
// anything), the extremes included so that counts reach 0 and 18432.
std::vector<uint8_t> MakeImages(std::mt19937_64& random) {
  std::vector<uint8_t> images(kImageCount * kImageBytes);
  for (std::size_t k = 0; k < kImageCount; ++k) {
    std::span<uint8_t> image(images.data() + k * kImageBytes, kImageBytes);
    if (k == 3) {
      std::fill(image.begin(), image.end(), 0xFF);
    } else if (k == 7) {
      std::fill(image.begin(), image.end(), 0x00);
    } else {
      test_support::FillRandom(image, random, 40 + static_cast<int>(k) * 16);
    }
  }
  return images;
}

std::vector<uint8_t> MakeStream(StreamKind kind, std::mt19937_64& random,
                                const std::vector<uint8_t>& images) {
  std::vector<uint8_t> stream(BatchCorrelation::StreamBytes(kCalls));
  switch (kind) {
    case StreamKind::kRandom:
      test_support::FillRandom(stream, random);
      break;
    case StreamKind::kAllOnes:
      std::fill(stream.begin(), stream.end(), 0xFF);
      break;
    case StreamKind::kAllZeros:
      std::fill(stream.begin(), stream.end(), 0x00);
      break;
    case StreamKind::kAlternating:
      std::fill(stream.begin(), stream.end(), 0x55);
      break;
    case StreamKind::kSparse:
      test_support::FillRandom(stream, random, 3);
      break;
    case StreamKind::kPlanted: {
      // Image 1 at alignment 0 of call 0, image 2 inverted at an odd alignment of call 40,
      // image 12 at the last alignment of the last call: counts of exactly 0 and 18432 at the
      // batch's edges and in the middle, random bits around them.
      test_support::FillRandom(stream, random);
      const auto plant = [&](std::size_t image, std::size_t at, bool invert) {
        const std::span<const uint8_t> bits(images.data() + (image - 1) * kImageBytes, kImageBytes);
        for (std::size_t i = 0; i < kImageBits; ++i)
          SetBit(stream, at + i, GetBit(bits, i) != invert);
      };
      plant(1, 0, false);
      plant(2, 40 * 256 + 129, true);
      plant(12, (kCalls - 1) * 256 + 255, false);
      break;
    }
  }
  return stream;
}

// The reference kernel's SlotStats of call g of the stream.
kernels::SlotStatsBlock ReferenceStats(const std::vector<uint8_t>& stream, int g, int patterns,
                                       const std::vector<uint8_t>& images) {
  WorkAreaBuffer area;
  std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(g) * kHeadBytes, kSignWindowBytes,
              area.bytes.begin());
  std::copy(images.begin(), images.end(), area.bytes.begin() + kSignWindowBytes);
  kernels::SlotStatsBlock stats = test_support::SentinelStats();
  kernels::RunReferenceKernel(patterns, area.Span(), test_support::FilledBitCountTable(), stats);
  return stats;
}

class BatchCorrelationAgainstReference : public testing::TestWithParam<int> {};

TEST_P(BatchCorrelationAgainstReference, EveryStreamKindAtTheBatchEdgesAndInside) {
  const int patterns = GetParam();
  const int kernel = kernels::KernelPatterns(patterns);
  const uint64_t seed = 0xBA7C'0000u + static_cast<uint64_t>(patterns);
  std::mt19937_64 random(seed);
  const std::vector<uint8_t> images = MakeImages(random);
  BatchCorrelation batch;
  batch.SetImages(patterns, images);
  for (const StreamKind kind :
       {StreamKind::kRandom, StreamKind::kAllOnes, StreamKind::kAllZeros, StreamKind::kAlternating,
        StreamKind::kPlanted, StreamKind::kSparse}) {
    const std::vector<uint8_t> stream = MakeStream(kind, random, images);
    batch.Compute(stream, kCalls);
    for (const int g : {0, 1, 40, 97, kCalls - 1}) {
      const kernels::SlotStatsBlock expected = ReferenceStats(stream, g, patterns, images);
      for (int slot = 0; slot < kernel; ++slot) {
        EXPECT_EQ(batch.StatsOfCall(g)[static_cast<std::size_t>(slot)],
                  expected[static_cast<std::size_t>(slot)])
            << KindName(kind) << ", call " << g << ", slot " << slot << ", seed 0x" << std::hex
            << seed;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PatternCounts, BatchCorrelationAgainstReference, testing::Range(1, 13));

TEST(BatchCorrelation, ShortBatchesAndChangedImagesGiveTheReferenceCounts) {
  std::mt19937_64 random(0xBA7C'1000u);
  std::vector<uint8_t> images = MakeImages(random);
  BatchCorrelation batch;
  batch.SetImages(12, images);
  const std::vector<uint8_t> stream = MakeStream(StreamKind::kRandom, random, images);
  // One call, as at the end of an input: only the first StreamBytes(1) bytes are read.
  batch.Compute(std::span(stream).first(BatchCorrelation::StreamBytes(1)), 1);
  EXPECT_EQ(batch.StatsOfCall(0), ReferenceStats(stream, 0, 12, images));
  // A changed image (a new comparison) must be taken, not its old transform.
  images[5 * kImageBytes + 100] ^= 0x10;
  batch.SetImages(12, images);
  batch.Compute(stream, 3);
  EXPECT_EQ(batch.StatsOfCall(2), ReferenceStats(stream, 2, 12, images));
  // A smaller kernel over the same images.
  batch.SetImages(7, images);
  batch.Compute(stream, 2);
  const kernels::SlotStatsBlock expected = ReferenceStats(stream, 1, 7, images);
  for (std::size_t slot = 0; slot < 7; ++slot)
    EXPECT_EQ(batch.StatsOfCall(1)[slot], expected[slot]);
}

// c[n] = sum over m of x[m] y[(n - m) mod size], modulo p, directly.
std::vector<uint32_t> DirectCyclicConvolution(const std::vector<uint32_t>& x,
                                              const std::vector<uint32_t>& y) {
  const std::size_t n = x.size();
  std::vector<uint32_t> c(n);
  for (std::size_t i = 0; i < n; ++i) {
    uint64_t sum = 0;
    for (std::size_t m = 0; m < n; ++m) {
      sum = (sum + static_cast<uint64_t>(x[m]) * y[(i + n - m) % n]) % kTransformModulus;
    }
    c[i] = static_cast<uint32_t>(sum);
  }
  return c;
}

std::vector<uint32_t> TransformConvolution(const ModularTransform& transform,
                                           std::vector<uint32_t> x, std::vector<uint32_t> y) {
  transform.Forward(x);
  transform.Forward(y);
  transform.PrepareFactor(y);
  std::vector<uint32_t> fused(x.size());
  transform.InverseOfProduct(x, y, fused);
  transform.MultiplyInto(x, y);
  transform.InverseUnscaled(x);
  EXPECT_EQ(fused, x) << "the product in the inverse's first pass";
  return x;
}

TEST(ModularTransform, ConvolutionIsTheDirectOneOnBothPaths) {
  std::mt19937_64 random(0x7A45'0001u);
  for (const std::size_t size : {std::size_t{16}, std::size_t{64}, std::size_t{512}}) {
    const ModularTransform transform(size);
    for (const uint32_t limit : {2u, kTransformModulus}) {  // bits, and any residue
      std::vector<uint32_t> x(size);
      std::vector<uint32_t> y(size);
      for (uint32_t& v : x) v = static_cast<uint32_t>(random() % limit);
      for (uint32_t& v : y) v = static_cast<uint32_t>(random() % limit);
      x[0] = kTransformModulus - 1;  // the largest residue
      const std::vector<uint32_t> direct = DirectCyclicConvolution(x, y);
      ModularTransform::SetAvx2Allowed(false);
      EXPECT_EQ(TransformConvolution(transform, x, y), direct) << "scalar, size " << size;
      ModularTransform::SetAvx2Allowed(true);
      EXPECT_EQ(TransformConvolution(transform, x, y), direct) << "best path, size " << size;
    }
  }
}

TEST(ModularTransform, Avx2PathGivesTheScalarSpectrum) {
  ModularTransform::SetAvx2Allowed(true);
  if (!ModularTransform::UsesAvx2()) GTEST_SKIP() << "this processor has no AVX2";
  std::mt19937_64 random(0x7A45'0002u);
  const ModularTransform transform(BatchCorrelation::kTransformSize);
  std::vector<uint32_t> values(transform.size());
  for (uint32_t& v : values) v = static_cast<uint32_t>(random() % kTransformModulus);
  std::vector<uint32_t> scalar = values;
  transform.Forward(values);
  ModularTransform::SetAvx2Allowed(false);
  transform.Forward(scalar);
  EXPECT_EQ(values, scalar) << "forward";
  transform.InverseUnscaled(scalar);
  ModularTransform::SetAvx2Allowed(true);
  transform.InverseUnscaled(values);
  EXPECT_EQ(values, scalar) << "inverse";
}

}  // namespace
}  // namespace sonotrace
