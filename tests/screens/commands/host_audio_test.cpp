// RECORD and PLAY with the host's own audio parts behind the card: a recording file as the
// input, a WAV file as the output; the files are read back by sox.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "screens/commands/command_machine.h"
#include "host/audio/audio_file_input.h"
#include "host/audio/wav_file_output.h"
#include "library/pattern_sets.h"
#include "program/library_texts.h"
#include "screens/pattern_recording.h"
#include "support/audio_files.h"
#include "support/memory_audio.h"

namespace sonotrace::test_support {
namespace {

constexpr int kRateHz = 6144;

void RecordPattern1(CommandMachine& m) {
  m.program().catalogue.list_top = 1;
  SetCurrentPattern(m.program(), 1);
  RecordPattern(m.program(), 0);
}

TEST(RecordFromTheHost, AFileInputIsStoredFromSample128OfTheTransfer) {
  // A recording file at the card's rate: the card reads it from its start once the
  // recording's transfer starts, so the pattern is samples 128..18,559 of the file.
  ScratchDirectory scratch;
  const std::vector<int16_t> recording = Ramp16(kRateHz * 5, 11);
  WriteWav16(scratch.File("street.wav"), kRateHz, 1, recording);
  std::string error;
  std::unique_ptr<host::AudioFileInput> input =
      host::AudioFileInput::Open(scratch.File("street.wav"), &error);
  ASSERT_NE(input, nullptr) << error;
  CommandMachine m({.time_mode = platform::TimeMode::kFile, .source = input.get()});
  RecordPattern1(m);
  EXPECT_EQ(std::vector<int16_t>(recording.begin() + 128, recording.begin() + 128 + kSamples),
            CommandMachine::SoxSamples(m.PatternPath(1)));
  EXPECT_TRUE(IsMarked(m.program(), 1));
}

TEST(PlayToTheHost, TheOutputWavHoldsTheStoredSamples) {
  ScratchDirectory scratch;
  std::string error;
  std::unique_ptr<host::WavFileOutput> output =
      host::WavFileOutput::Create(scratch.File("played.wav"), kRateHz, &error);
  ASSERT_NE(output, nullptr) << error;
  const std::vector<int16_t> stored = Tone16(kRateHz, 1, 440, 0.5, 3.0);
  {
    CommandMachine m({.sink = output.get()});
    m.StoreWithRemark(1, stored, "Tone");
    Program& program = m.program();
    // Master and voice volume up and no output gain: the output is the voice as it is.
    for (const uint8_t index :
         {kMixerMasterLeft, kMixerMasterRight, uint8_t{0x32}, uint8_t{0x33}}) {
      WriteMixer(program, index, 0xF8);
    }
    WriteMixer(program, kMixerOutputGainLeft, 0);
    WriteMixer(program, kMixerOutputGainRight, 0);
    program.catalogue.list_top = 1;
    SetCurrentPattern(program, 1);
    PlayPattern(program, 0);
  }
  output.reset();  // completes the file
  const std::vector<int16_t> played = CommandMachine::SoxSamples(scratch.File("played.wav"));
  // The card's output runs from the machine's start: silence, then the pattern.
  const auto first = std::find_if(played.begin(), played.end(), [](int16_t s) { return s != 0; });
  ASSERT_NE(played.end(), first);
  const auto lead = std::find_if(stored.begin(), stored.end(), [](int16_t s) { return s != 0; });
  const std::ptrdiff_t start = (first - played.begin()) - (lead - stored.begin());
  ASSERT_GE(start, 0);
  ASSERT_LE(start + kSamples, static_cast<std::ptrdiff_t>(played.size()));
  EXPECT_EQ(stored,
            std::vector<int16_t>(played.begin() + start, played.begin() + start + kSamples));
}

}  // namespace
}  // namespace sonotrace::test_support
