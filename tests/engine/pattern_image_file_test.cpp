// BuildPatternImage from a pattern file on the virtual PC's disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/bit_count.h"
#include "engine/pattern_image.h"
#include "engine/sample_bytes.h"
#include "support/kernel_fixture.h"
#include "support/test_machine.h"

namespace sonotrace {
namespace {

constexpr std::size_t kHeaderBytes = 44;

// Samples that give an acceptable image: a tone of 64 samples per period, rising for half
// of each period.
std::vector<uint8_t> ToneSamples() {
  std::vector<uint8_t> bytes(kPatternSampleBytes);
  for (int i = 0; i < static_cast<int>(kPatternSamples); ++i) {
    const int phase = i % 64;
    const int value = phase < 32 ? 200 * phase : 200 * (64 - phase);
    StoreSample(bytes.data() + 2 * i, static_cast<int16_t>(value + 1'000));
  }
  return bytes;
}

TEST(BuildPatternImageFromFile, ImagesTheSamplesOfTheFile) {
  test_support::TestMachine tm;
  std::filesystem::create_directory(tm.directory() / "patterns");
  const std::vector<uint8_t> samples = ToneSamples();
  {
    std::ofstream file(tm.directory() / "patterns" / "patt007.wav", std::ios::binary);
    const std::vector<char> header(kHeaderBytes, 'H');  // never read as samples
    file.write(header.data(), static_cast<std::streamsize>(header.size()));
    file.write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size()));
    const std::vector<char> tail(256, 'T');
    file.write(tail.data(), static_cast<std::streamsize>(tail.size()));
  }
  Program program(tm.machine());
  FillBitCountTable(program);
  const PatternImageResult result = BuildPatternImage(program, 7, 4);
  EXPECT_TRUE(result.accepted);
  EXPECT_EQ(result.pattern, 7);

  // The same samples imaged from memory, from the same starting state.
  test_support::WorkAreaBuffer expected;
  ConditioningState state;
  std::vector<uint8_t> copy = samples;
  ASSERT_TRUE(BuildPatternImageFromSamples(state, test_support::FilledBitCountTable(),
                                           expected.View(), copy, 4));
  EXPECT_TRUE(std::ranges::equal(WorkAreaOf(program).Image(4), expected.View().Image(4)));
  EXPECT_EQ(program.conditioning.slope, state.slope);
}

}  // namespace
}  // namespace sonotrace
