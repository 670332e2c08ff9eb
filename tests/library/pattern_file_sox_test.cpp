// A pattern file written by the program, read back by sox.
#include <gtest/gtest.h>

#include <cstring>

#include "library/pattern_file.h"
#include "library/pattern_library.h"
#include "support/program_fixture.h"
#include "support/sox.h"

namespace sonotrace {
namespace {

class PatternFileSoxTest : public test_support::ProgramTest {};

TEST_F(PatternFileSoxTest, SoxReadsThreeSecondsOfTheWrittenSamples) {
  ScanPatternLibrary(program);
  // Distinct samples with both signs, so a shift or a byte swap shows.
  const auto samples = pc.Ram(0x20000 + 256, 36'864);
  for (std::size_t i = 0; i < 18'432; ++i) {
    const uint16_t value = static_cast<uint16_t>(i * 37 - 30'000);
    samples[2 * i] = static_cast<uint8_t>(value);
    samples[2 * i + 1] = static_cast<uint8_t>(value >> 8);
  }
  std::memcpy(program.catalogue.creation_dates[6].data(), " 9:07   7 Sep 2000", 18);
  program.catalogue.remarks[6] = DefaultRemark(7);
  WritePatternFile(program, 7);

  const auto wav = Host("patterns\\patt007.wav");
  const test_support::SoxInfo info = test_support::Soxi(wav);
  EXPECT_EQ("6144", info.rate);
  EXPECT_EQ("1", info.channels);
  EXPECT_EQ("16", info.bits);
  EXPECT_EQ("3.000000", info.duration_seconds);
  const std::vector<uint8_t> decoded = test_support::SoxRawSamples(wav);
  ASSERT_EQ(36'864u, decoded.size());
  EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), samples.begin()));
}

}  // namespace
}  // namespace sonotrace
