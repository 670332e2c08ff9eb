// The DSP as a detection routine and a driver see it through the ports.
#include <gtest/gtest.h>

#include <vector>

#include "support/sb16_rig.h"

namespace sonotrace::test_support {
namespace {

using platform::DspResetMode;
using platform::Sb16Config;

Sb16Rig::Options WithConfig(Sb16Config config) {
  Sb16Rig::Options options;
  options.config = config;
  return options;
}

// The bytes a reset loop sees, in order, until 0xAA or `polls` status reads.
std::vector<uint8_t> BytesAfterReset(Sb16Rig& rig, int polls) {
  rig.Out(platform::kSb16DspReset, 1);
  rig.Out(platform::kSb16DspReset, 0);
  std::vector<uint8_t> bytes;
  for (int i = 0; i < polls; ++i) {
    if ((rig.In(platform::kSb16DspReadStatus) & 0x80) == 0) continue;
    bytes.push_back(rig.In(platform::kSb16DspReadData));
    if (bytes.back() == 0xAA) break;
  }
  return bytes;
}

TEST(Sb16DspReset, NormalCardAnswersAfterAboutOneHundredMicroseconds) {
  Sb16Rig rig;
  rig.Out(platform::kSb16DspReset, 1);
  rig.clock.Advance(3 * kMicrosecond);
  rig.Out(platform::kSb16DspReset, 0);
  // Nothing is waiting at once: the answer needs its time (or the reads standing in for it).
  EXPECT_EQ(rig.In(platform::kSb16DspReadStatus) & 0x80, 0);
  rig.clock.Advance(99 * kMicrosecond);
  EXPECT_EQ(rig.In(platform::kSb16DspReadStatus) & 0x80, 0);
  rig.clock.Advance(1 * kMicrosecond);
  EXPECT_EQ(rig.In(platform::kSb16DspReadStatus) & 0x80, 0x80);
  EXPECT_EQ(rig.In(platform::kSb16DspReadData), 0xAA);
  EXPECT_EQ(rig.In(platform::kSb16DspReadStatus) & 0x80, 0);
}

TEST(Sb16DspReset, ResetLoopFindsTheCardWhetherOrNotTheClockRunsDuringThePolls) {
  for (platform::MachineTime per_poll : {platform::MachineTime{0}, kMicrosecond}) {
    Sb16Rig rig;
    EXPECT_TRUE(rig.ResetDsp(per_poll)) << "per poll " << per_poll;
  }
}

TEST(Sb16DspReset, LateCardSendsOtherBytesBeforeTheAnswer) {
  Sb16Config config;
  config.reset_mode = DspResetMode::kLate;
  Sb16Rig rig(WithConfig(config));
  const std::vector<uint8_t> bytes = BytesAfterReset(rig, 65'536);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.back(), 0xAA);
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) EXPECT_NE(bytes[i], 0xAA) << i;
  // A loop that gives up at the first byte that is not 0xAA does not find this card, and
  // one that polls only a thousand times does not either.
  Sb16Rig short_rig(WithConfig(config));
  EXPECT_NE(BytesAfterReset(short_rig, 1000).back(), 0xAA);
  Sb16Rig full_rig(WithConfig(config));
  EXPECT_TRUE(full_rig.ResetDsp());
}

TEST(Sb16DspReset, CardThatNeverAnswersFailsTheFullPoll) {
  Sb16Config config;
  config.reset_mode = DspResetMode::kNever;
  Sb16Rig rig(WithConfig(config));
  EXPECT_FALSE(rig.ResetDsp(kMicrosecond));
}

TEST(Sb16DspReset, WriteStatusIsBusyWhileHeldInReset) {
  Sb16Rig rig;
  EXPECT_EQ(rig.In(platform::kSb16DspWrite) & 0x80, 0);
  rig.Out(platform::kSb16DspReset, 1);
  EXPECT_EQ(rig.In(platform::kSb16DspWrite) & 0x80, 0x80);
  rig.Out(platform::kSb16DspReset, 0);
  EXPECT_EQ(rig.In(platform::kSb16DspWrite) & 0x80, 0);
}

TEST(Sb16DspCommands, VersionBytesComeMajorFirst) {
  struct Case {
    uint8_t major, minor;
  };
  for (Case c : {Case{4, 13}, Case{4, 5}, Case{3, 2}}) {
    Sb16Config config;
    config.dsp_major = c.major;
    config.dsp_minor = c.minor;
    Sb16Rig rig(WithConfig(config));
    ASSERT_TRUE(rig.ResetDsp());
    rig.WriteDsp(0xE1);
    EXPECT_EQ(rig.ReadDsp(), c.major);
    EXPECT_EQ(rig.ReadDsp(), c.minor);
    EXPECT_EQ(rig.In(platform::kSb16DspReadStatus) & 0x80, 0) << "only two bytes";
  }
}

TEST(Sb16DspCommands, DefaultVersionIsFourThirteen) {
  Sb16Rig rig;
  ASSERT_TRUE(rig.ResetDsp());
  rig.WriteDsp(0xE1);
  EXPECT_EQ(rig.ReadDsp(), 4);
  EXPECT_EQ(rig.ReadDsp(), 13);
}

TEST(Sb16DspCommands, UnknownCommandIsLoggedAndTheNextByteIsACommandAgain) {
  Sb16Rig rig;
  ASSERT_TRUE(rig.ResetDsp());
  rig.WriteDsp(0x99);
  rig.WriteDsp(0xE1);  // must still be taken as the version command
  ASSERT_EQ(rig.log.size(), 1u);
  EXPECT_NE(rig.log[0].find("0x99"), std::string::npos);
  EXPECT_EQ(rig.ReadDsp(), 4);
}

TEST(Sb16DspCommands, ParameterBytesAreNotTakenForCommands) {
  Sb16Rig rig;
  ASSERT_TRUE(rig.ResetDsp());
  // 0xE1 as the high rate byte, 0xE0 as the identification byte: parameters, not commands.
  rig.WriteDsp(0x41);
  rig.WriteDsp(0x17);
  rig.WriteDsp(0xE1);
  rig.WriteDsp(0xE0);
  rig.WriteDsp(0xE1);
  EXPECT_EQ(rig.ReadDsp(), 0x1E) << "identification answers the inverted byte";
  EXPECT_EQ(rig.In(platform::kSb16DspReadStatus) & 0x80, 0);
  EXPECT_TRUE(rig.log.empty());
}

TEST(Sb16DspCommands, ResetDropsAHalfSentCommand) {
  Sb16Rig rig;
  ASSERT_TRUE(rig.ResetDsp());
  rig.WriteDsp(0x42);
  rig.WriteDsp(0x18);
  ASSERT_TRUE(rig.ResetDsp());
  rig.WriteDsp(0xE1);
  EXPECT_EQ(rig.ReadDsp(), 4);
}

TEST(Sb16DspCommands, RateOutsideTheCardsRangeIsClampedAndLogged) {
  Sb16Rig rig;
  ASSERT_TRUE(rig.ResetDsp());
  rig.WriteDsp(0x42);
  rig.WriteDsp(0x00);
  rig.WriteDsp(0x00);  // 0 Hz would stop the sample clock for ever
  ASSERT_EQ(rig.log.size(), 1u);
  EXPECT_NE(rig.log[0].find("clamped"), std::string::npos);
}

}  // namespace
}  // namespace sonotrace::test_support
