// The image-set count's fast implementations against its literal form, and against the
// comparison's kernels, on which the extra views rely: with no masks, the Slots' images and
// the kernel's kind, a count of the set is the comparison kernel's result. Each case runs
// the slow reference once and every fast variant this processor runs against it; a variant
// it cannot run is skipped with a message (not passed, not failed).
#include "engine/image_set_kernel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/kernels/registry.h"
#include "support/kernel_fixture.h"

namespace sonotrace {
namespace {

using kernels::KernelVariant;
using test_support::FillRandom;
using test_support::WorkAreaBuffer;

constexpr SlotStats kSentinel{.sum = 0xDEADBEEF, .maximum = 0x1234, .minimum = 0x4321};
// Entries past the images, which no implementation may write.
constexpr std::size_t kSpareStats = 3;

using SignWindowBytes = std::array<uint8_t, kSignWindowBytes>;

// The fast variants this processor runs; the others are named once on stdout.
std::vector<const KernelVariant*> FastVariants() {
  std::vector<const KernelVariant*> variants;
  std::string skipped;
  for (const KernelVariant& variant : kernels::KernelVariants()) {
    if (variant.name == "reference") continue;
    if (kernels::IsSupported(variant)) {
      variants.push_back(&variant);
    } else {
      skipped.append(" ").append(variant.name);
    }
  }
  if (!skipped.empty()) {
    std::printf("skipped: this processor lacks the features of the image-set counts%s\n",
                skipped.c_str());
  }
  return variants;
}

enum class MaskFill { kNone, kRandom, kZeros, kOnes, kSingleBit, kAlternatingBytes };

// Images and masks of `count` images, the masks as `fill` says (one bit per mask at a
// place of its own for kSingleBit, so that each image counts a different alignment).
struct SetBuffer {
  std::vector<uint8_t> images;
  std::vector<uint8_t> masks;
  ImageSet Set() const { return ImageSet{images, masks}; }
};

SetBuffer MakeSet(std::size_t count, MaskFill fill, std::mt19937_64& random) {
  SetBuffer buffer;
  buffer.images.resize(count * kImageBytes);
  // Densities from sparse to dense, as images of quiet and loud patterns are.
  for (std::size_t i = 0; i < count; ++i) {
    FillRandom(std::span(buffer.images).subspan(i * kImageBytes, kImageBytes), random,
               static_cast<int>(random() % 257));
  }
  if (fill == MaskFill::kNone) return buffer;
  buffer.masks.resize(count * kImageBytes);
  for (std::size_t i = 0; i < count; ++i) {
    const auto mask = std::span(buffer.masks).subspan(i * kImageBytes, kImageBytes);
    switch (fill) {
      case MaskFill::kRandom:
        // Runs of whole turns of sound (32 bytes each) and stray bits, as views make them.
        for (std::size_t turn = 0; turn < kImageBytes / 32; ++turn) {
          std::fill_n(mask.begin() + static_cast<std::ptrdiff_t>(32 * turn), 32,
                      random() % 3 == 0 ? 0x00 : 0xFF);
        }
        mask[random() % kImageBytes] ^= static_cast<uint8_t>(1u << (random() % 8));
        break;
      case MaskFill::kZeros:
        std::fill(mask.begin(), mask.end(), 0x00);
        break;
      case MaskFill::kOnes:
        std::fill(mask.begin(), mask.end(), 0xFF);
        break;
      case MaskFill::kSingleBit: {
        std::fill(mask.begin(), mask.end(), 0x00);
        const std::size_t bit = (i * 4099 + 7) % kImageBits;
        mask[bit / 8] = static_cast<uint8_t>(1u << (bit % 8));
        break;
      }
      case MaskFill::kAlternatingBytes:
        for (std::size_t b = 0; b < kImageBytes; ++b) mask[b] = b % 2 == 0 ? 0xFF : 0x00;
        break;
      case MaskFill::kNone:
        break;
    }
  }
  return buffer;
}

struct Result {
  std::vector<SlotStats> stats;
  SignWindowBytes sign_window{};
};

Result Count(ImageSetFunction count, const SignWindowBytes& start, const ImageSet& set,
             CountKind kind) {
  Result result{std::vector<SlotStats>(set.count() + kSpareStats, kSentinel), start};
  count(SignWindowSpan(result.sign_window), set, kind, result.stats);
  return result;
}

void ExpectSame(const Result& result, const Result& expected, std::size_t images) {
  for (std::size_t i = 0; i < images; ++i) {
    ASSERT_EQ(result.stats[i], expected.stats[i])
        << "image " << i << ": sum " << result.stats[i].sum << " max " << result.stats[i].maximum
        << " min " << result.stats[i].minimum << ", expected sum " << expected.stats[i].sum
        << " max " << expected.stats[i].maximum << " min " << expected.stats[i].minimum;
  }
  for (std::size_t i = images; i < result.stats.size(); ++i) {
    ASSERT_EQ(result.stats[i], kSentinel) << "stats entry " << i << " past the images written";
  }
  ASSERT_EQ(result.sign_window, expected.sign_window) << "the SignWindows differ";
}

struct Case {
  const char* name;
  std::size_t images;
  MaskFill masks;
  CountKind kind;
  int sign_window_ones_in_256;  // density of the SignWindow's bits
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// clang-format off
constexpr Case kCases[] = {
    {"no_images",             0,  MaskFill::kNone,             CountKind::kDifferences, 128},
    {"no_images_masked",      0,  MaskFill::kRandom,           CountKind::kAgreements,  128},
    {"one",                   1,  MaskFill::kNone,             CountKind::kAgreements,  128},
    {"one_masked",            1,  MaskFill::kRandom,           CountKind::kDifferences, 128},
    {"slots",                 12, MaskFill::kNone,             CountKind::kDifferences, 128},
    {"slots_masked",          12, MaskFill::kRandom,           CountKind::kAgreements,  128},
    {"odd_count",             13, MaskFill::kNone,             CountKind::kAgreements,  40},
    {"odd_count_masked",      13, MaskFill::kRandom,           CountKind::kDifferences, 220},
    {"masks_zero",            3,  MaskFill::kZeros,            CountKind::kAgreements,  128},
    {"masks_zero_differences",3,  MaskFill::kZeros,            CountKind::kDifferences, 128},
    {"masks_ones",            3,  MaskFill::kOnes,             CountKind::kAgreements,  128},
    {"masks_ones_differences",3,  MaskFill::kOnes,             CountKind::kDifferences, 128},
    {"single_bit",            5,  MaskFill::kSingleBit,        CountKind::kAgreements,  128},
    {"single_bit_differences",5,  MaskFill::kSingleBit,        CountKind::kDifferences, 128},
    {"alternating_bytes",     3,  MaskFill::kAlternatingBytes, CountKind::kAgreements,  128},
    {"alternating_differences",3, MaskFill::kAlternatingBytes, CountKind::kDifferences, 128},
    {"silent_window",         2,  MaskFill::kRandom,           CountKind::kAgreements,  0},
    {"full_window",           2,  MaskFill::kNone,             CountKind::kDifferences, 256},
};
// clang-format on

class ImageSetAgainstReferenceTest : public ::testing::TestWithParam<Case> {};

TEST_P(ImageSetAgainstReferenceTest, FastVariantsGiveTheReferenceStatsAndSignWindow) {
  const Case& c = GetParam();
  const uint64_t seed = 0x1A6E'5E70u + static_cast<uint64_t>(&c - kCases);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  SignWindowBytes start{};
  FillRandom(start, random, c.sign_window_ones_in_256);
  const SetBuffer buffer = MakeSet(c.images, c.masks, random);
  const Result expected = Count(CountImageSetReference, start, buffer.Set(), c.kind);

  // What the masks alone decide, whatever the counting.
  if (c.masks == MaskFill::kZeros) {
    for (std::size_t i = 0; i < c.images; ++i) EXPECT_EQ(expected.stats[i], (SlotStats{0, 0, 0}));
  }
  if (c.masks == MaskFill::kOnes) {
    SetBuffer unmasked = buffer;
    unmasked.masks.clear();
    ExpectSame(Count(CountImageSetReference, start, unmasked.Set(), c.kind), expected, c.images);
  }
  if (c.masks == MaskFill::kSingleBit) {
    for (std::size_t i = 0; i < c.images; ++i) EXPECT_LE(expected.stats[i].maximum, 1);
  }

  const auto variants = FastVariants();
  if (variants.empty()) GTEST_SKIP() << "this processor runs none of the fast image-set counts";
  for (const KernelVariant* variant : variants) {
    SCOPED_TRACE(std::string("variant ").append(variant->name));
    ExpectSame(Count(variant->count_image_set, start, buffer.Set(), c.kind), expected, c.images);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageSetAgainstReferenceTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// Many images, as a live stream with every view gives: the fast variants agree with each
// other on all of them, and with the reference on a few taken from the set (a count of one
// image does not depend on the others, so those few stand for the rest).
TEST(ImageSetManyImagesTest, FastVariantsAgreeOnTwoHundredImages) {
  constexpr std::size_t kImages = 200;
  for (const MaskFill masks : {MaskFill::kNone, MaskFill::kRandom}) {
    for (const CountKind kind : {CountKind::kAgreements, CountKind::kDifferences}) {
      SCOPED_TRACE(std::string(masks == MaskFill::kNone ? "no masks" : "masks") +
                   (kind == CountKind::kAgreements ? ", agreements" : ", differences"));
      std::mt19937_64 random(0x2000 + 2 * static_cast<int>(masks) + static_cast<int>(kind));
      SignWindowBytes start{};
      FillRandom(start, random);
      const SetBuffer buffer = MakeSet(kImages, masks, random);
      const auto variants = FastVariants();
      if (variants.empty()) GTEST_SKIP() << "this processor runs none of the fast counts";
      const Result first = Count(variants.front()->count_image_set, start, buffer.Set(), kind);
      for (const KernelVariant* variant : variants) {
        SCOPED_TRACE(std::string("variant ").append(variant->name));
        ExpectSame(Count(variant->count_image_set, start, buffer.Set(), kind), first, kImages);
      }

      // The first, the middle pair and the last two: both ends of the pairs (avx2) and the
      // groups of four (avx512) they fall in.
      const std::vector<std::size_t> picked = {0, 99, 100, kImages - 2, kImages - 1};
      SetBuffer few;
      for (const std::size_t i : picked) {
        const auto from = static_cast<std::ptrdiff_t>(i * kImageBytes);
        few.images.insert(few.images.end(), buffer.images.begin() + from,
                          buffer.images.begin() + from + kImageBytes);
        if (!buffer.masks.empty()) {
          few.masks.insert(few.masks.end(), buffer.masks.begin() + from,
                           buffer.masks.begin() + from + kImageBytes);
        }
      }
      const Result reference = Count(CountImageSetReference, start, few.Set(), kind);
      ASSERT_EQ(reference.sign_window, first.sign_window);
      for (std::size_t k = 0; k < picked.size(); ++k) {
        EXPECT_EQ(first.stats[picked[k]], reference.stats[k]) << "image " << picked[k];
      }
    }
  }
}

// The tie to the comparison: the Slots' images (as many as the kernel counts), no masks
// and the kernel's kind give the SlotStats and the SignWindow of the comparison kernel of
// the same variant, block after block; and CountImageSet those of the active kernel.
TEST(ImageSetComparisonTest, SlotImagesGiveTheComparisonKernelsResult) {
  const BitCountTable table = test_support::FilledBitCountTable();
  std::vector<const KernelVariant*> variants = FastVariants();
  variants.push_back(kernels::FindKernelVariant("reference"));
  for (const int patterns : {1, 5, 8, 12}) {
    const int counted = kernels::KernelPatterns(patterns);
    const CountKind kind = counted == 1 ? CountKind::kAgreements : CountKind::kDifferences;
    for (const KernelVariant* variant : variants) {
      SCOPED_TRACE(std::string("variant ").append(variant->name) + ", " + std::to_string(patterns) +
                   " patterns");
      const bool active = variant == &kernels::ActiveKernelVariant();
      // Reference calls are slow: two blocks for it, more for the fast ones.
      const int blocks = variant->name == "reference" ? 2 : 8;
      std::mt19937_64 random(0x3000 + static_cast<uint64_t>(patterns));
      WorkAreaBuffer area;
      FillRandom(area.bytes, random);
      SignWindowBytes sign_window{};
      std::copy_n(area.bytes.begin(), kSignWindowBytes, sign_window.begin());
      const ImageSet slots{
          std::span(area.bytes)
              .subspan(kSignWindowBytes, static_cast<std::size_t>(counted) * kImageBytes),
          {}};
      for (int block = 0; block < blocks; ++block) {
        SCOPED_TRACE("block " + std::to_string(block));
        std::array<uint8_t, kHeadBytes> head{};
        FillRandom(head, random, block % 2 == 0 ? 128 : 30);
        std::copy(head.begin(), head.end(), area.bytes.begin());
        std::copy(head.begin(), head.end(), sign_window.begin());

        kernels::SlotStatsBlock expected = test_support::SentinelStats();
        variant->run(patterns, area.Span(), table, expected);
        std::vector<SlotStats> stats(static_cast<std::size_t>(counted), kSentinel);
        const SignWindowBytes before = sign_window;
        variant->count_image_set(SignWindowSpan(sign_window), slots, kind, stats);
        for (int p = 0; p < counted; ++p) {
          ASSERT_EQ(stats[static_cast<std::size_t>(p)], expected[static_cast<std::size_t>(p)])
              << "slot " << p;
        }
        ASSERT_TRUE(std::equal(sign_window.begin(), sign_window.end(), area.bytes.begin()))
            << "the SignWindows differ";
        if (active) {
          SignWindowBytes again = before;
          std::vector<SlotStats> through(static_cast<std::size_t>(counted), kSentinel);
          CountImageSet(SignWindowSpan(again), slots, kind, through);
          ASSERT_EQ(through, stats);
          ASSERT_EQ(again, sign_window);
        }
      }
    }
  }
}

}  // namespace
}  // namespace sonotrace
