// RECORD and PLAY on the assembled PC: what the card delivered ends up in the pattern file
// (read back by sox), the Catalogue follows, and a played pattern sounds as stored.
#include "screens/pattern_recording.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "audio/mixer.h"
#include "screens/commands/command_machine.h"
#include "library/pattern_library.h"
#include "library/pattern_sets.h"
#include "program/library_texts.h"
#include "support/memory_audio.h"

namespace sonotrace {
namespace {

using test_support::CommandMachine;
using test_support::kSamples;

// Distinct values, so that an offset of one sample shows.
std::vector<int16_t> Input() { return test_support::Ramp16(6144 * 20, 7); }

std::vector<int16_t> Slice(const std::vector<int16_t>& samples, int from, int count) {
  return {samples.begin() + from, samples.begin() + from + count};
}

std::string RemarkText(const Remark& remark) {
  return {reinterpret_cast<const char*>(remark.chars.data()), remark.length};
}

void Record(CommandMachine& m, uint8_t list_top, uint8_t row) {
  m.program().catalogue.list_top = list_top;
  SetCurrentPattern(m.program(), static_cast<uint8_t>(list_top + row));
  RecordPattern(m.program(), row);
}

TEST(RecordPattern, StoresTheRecordingWithoutItsFirst128Samples) {
  const std::vector<int16_t> input = Input();
  CommandMachine m(input);
  Record(m, 3, 2);  // pattern 5
  Program& program = m.program();

  // The recording is the first 18,560 samples the card delivered after the transfer started
  // (StopCard before it leaves the input untouched); the file holds the last 18,432.
  ASSERT_TRUE(std::filesystem::exists(m.PatternPath(5)));
  EXPECT_EQ(Slice(input, 128, kSamples), CommandMachine::SoxSamples(m.PatternPath(5)));
  EXPECT_EQ(1, program.capture.transfer_done);
  EXPECT_TRUE(IsExisting(program, 5));
  EXPECT_TRUE(IsMarked(program, 5));
  EXPECT_EQ(RemarkText(DefaultRemark(5)), RemarkText(program.catalogue.remarks[4]));
  EXPECT_EQ(0, program.card_status.transfer_unfinished);
  // The message is gone again; the bar took its three seconds.
  EXPECT_EQ(std::string(26, ' '), m.TextAt(47, 48, 26));
}

TEST(RecordPattern, ReplacingKeepsTheRemarkAndRemovesTheCheckDirectory) {
  const std::vector<int16_t> input = Input();
  CommandMachine m(input);
  m.StoreWithRemark(5, std::vector<int16_t>(kSamples, 1234), "Old remark", "23:59  31 Dec 2023");
  const DateTimeStamp old_date = m.program().catalogue.creation_dates[4];
  std::filesystem::create_directories(m.directory() / "checks/check005");
  std::ofstream(m.directory() / "checks/check005/00000001.wav") << "check";

  Record(m, 1, 4);

  EXPECT_EQ(Slice(input, 128, kSamples), CommandMachine::SoxSamples(m.PatternPath(5)));
  EXPECT_EQ("Old remark", RemarkText(m.program().catalogue.remarks[4]));
  const std::optional<PatternInfo> info = ReadPatternInfo(m.program(), 5);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ("Old remark", RemarkText(info->remark));
  EXPECT_FALSE(std::filesystem::exists(m.directory() / "checks/check005"));
  EXPECT_NE(old_date, m.program().catalogue.creation_dates[4]);
}

TEST(RecordPattern, ANewPatternIsMarkedOnlyWhileFewerThanTwelveAre) {
  for (const int marked_before : {0, 11, 12}) {
    SCOPED_TRACE(marked_before);
    CommandMachine m(Input());
    for (int n = 1; n <= marked_before; ++n) {
      m.StoreWithRemark(static_cast<uint8_t>(20 + n), std::vector<int16_t>(kSamples, 5), "x");
    }
    Record(m, 1, 0);
    EXPECT_TRUE(IsExisting(m.program(), 1));
    EXPECT_EQ(marked_before < 12, IsMarked(m.program(), 1));
  }
}

TEST(RecordPattern, ATransferTheCardNeverEndsStoresNothing) {
  // The program listens on the wrong line: the card's end-of-transfer interrupt never comes.
  CommandMachine m(Input());
  m.program().hardware.irq_line = 3;
  m.program().hardware.irq_vector = 0x0B;
  Record(m, 1, 0);
  EXPECT_EQ(1, m.program().card_status.transfer_unfinished);
  EXPECT_FALSE(std::filesystem::exists(m.PatternPath(1)));
  EXPECT_FALSE(IsExisting(m.program(), 1));
  EXPECT_EQ(std::string(26, ' '), m.TextAt(47, 48, 26));
}

TEST(RecordPattern, KeysTypedMeanwhileAreDropped) {
  CommandMachine m(Input());
  m.Script("0.5 key a\n2.9 key Enter\n");
  Record(m, 1, 0);
  EXPECT_FALSE(m.program().pc.PeekKey().has_value());
}

TEST(PlayPattern, PlaysTheStoredSamplesWithTheMonitorMutedAndDropsKeys) {
  // The line input is loud: an input monitor left on would be heard in the output.
  CommandMachine m(Input());
  const std::vector<int16_t> stored = test_support::Ramp16(kSamples, 3);
  m.StoreWithRemark(9, stored, "Nine");
  Program& program = m.program();
  // Master and voice volume up and no output gain, so that the output is the voice as it is.
  for (const uint8_t index : {kMixerMasterLeft, kMixerMasterRight, uint8_t{0x32}, uint8_t{0x33}}) {
    WriteMixer(program, index, 0xF8);
  }
  WriteMixer(program, kMixerOutputGainLeft, 0);
  WriteMixer(program, kMixerOutputGainRight, 0);
  const std::size_t before = m.output().samples().size();
  m.Script("1 key b\n2.5 key Esc\n");
  program.catalogue.list_top = 5;
  SetCurrentPattern(program, 9);

  PlayPattern(program, 4);

  const std::vector<int16_t>& played = m.output().samples();
  ASSERT_EQ(before + stored.size(), played.size());
  EXPECT_EQ(stored, std::vector<int16_t>(played.begin() + static_cast<std::ptrdiff_t>(before),
                                         played.end()));
  EXPECT_EQ(0, ReadMixer(program, kMixerOutputSwitches));
  EXPECT_FALSE(program.pc.PeekKey().has_value());
  EXPECT_EQ(std::string(25, ' '), m.TextAt(47, 48, 25));
}

}  // namespace
}  // namespace sonotrace
