// The card's look ahead for a read input: what it tells of the coming blocks is what the
// capture then moves, sample for sample, from the first sample of the block being filled;
// it stops at the input's last sample, tells nothing for a live input, and the samples it
// read early are counted apart, so that a host's count of samples read stays what it was.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/memory_audio.h"
#include "support/sb16_rig.h"

namespace sonotrace::test_support {
namespace {

using platform::MachineTime;

constexpr uint32_t kBuffer = 0x2'3400;
constexpr int kBlock = 256;

std::vector<int16_t> Noise(std::size_t samples, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<int16_t> noise(samples);
  for (int16_t& s : noise) s = static_cast<int16_t>(random());
  return noise;
}

class LiveInput : public VectorAudioInput {
 public:
  using VectorAudioInput::VectorAudioInput;
  bool LiveCapture() const override { return true; }
};

// A capture of `input` with the mixer at the program's settings; every block the card
// completes is appended to `blocks`.
struct CaptureRun {
  explicit CaptureRun(platform::AudioInput* input, int input_volume = 22) {
    Sb16Rig::Options options;
    options.audio = {input, input, input, nullptr};
    rig = std::make_unique<Sb16Rig>(options);
    EXPECT_TRUE(rig->ResetDsp());
    rig->ApplyMixerSettings(0, input_volume, 22);
    rig->OnInterrupt([this] {
      rig->AcknowledgeInterrupt();
      const uint32_t half = static_cast<uint32_t>(blocks_seen % 2) * 2 * kBlock;
      for (int i = 0; i < kBlock; ++i) moved.push_back(rig->SampleAt(kBuffer + half + 2 * i));
      ++blocks_seen;
    });
    start = rig->clock.now();
    rig->StartCapture16(kBuffer, kBlock);
  }
  std::size_t Lookahead(std::vector<int16_t>& out) {
    return rig->card->CaptureLookahead(rig->card->CurrentBlockFirstTick(), out);
  }
  std::unique_ptr<Sb16Rig> rig;
  MachineTime start = 0;
  std::vector<int16_t> moved;
  int blocks_seen = 0;
};

TEST(Sb16CaptureLookahead, TellsTheSamplesTheCaptureThenMoves) {
  for (const int volume : {31, 22, 7}) {  // unity gain (a copy) and two scaled mixes
    SCOPED_TRACE(volume);
    VectorAudioInput input(Noise(60 * kBlock, 0x1A00 + static_cast<uint64_t>(volume)));
    CaptureRun run(&input, volume);
    // Three blocks done and 37 samples of the fourth moved.
    run.rig->clock.RunUntil(SampleTime(run.start, 3 * kBlock + 37));
    ASSERT_EQ(run.blocks_seen, 3);
    std::vector<int16_t> told(20 * kBlock);
    ASSERT_EQ(run.Lookahead(told), told.size());
    run.rig->clock.RunUntil(SampleTime(run.start, 23 * kBlock));
    ASSERT_EQ(run.blocks_seen, 23);
    const std::vector<int16_t> moved(run.moved.begin() + 3 * kBlock, run.moved.end());
    EXPECT_EQ(told, moved);
  }
}

TEST(Sb16CaptureLookahead, StopsAtTheLastSampleOfTheInput) {
  VectorAudioInput input(Noise(10 * kBlock + 100, 0x1A10));
  CaptureRun run(&input);
  run.rig->clock.RunUntil(SampleTime(run.start, 2 * kBlock));
  std::vector<int16_t> told(20 * kBlock);
  // Blocks 2..9 and 100 samples of block 10 are left.
  ASSERT_EQ(run.Lookahead(told), std::size_t{8 * kBlock + 100});
  run.rig->clock.RunUntil(SampleTime(run.start, 11 * kBlock));
  for (std::size_t i = 0; i < 8 * kBlock + 100; ++i) {
    ASSERT_EQ(told[i], run.moved[2 * kBlock + i]) << i;
  }
}

TEST(Sb16CaptureLookahead, TellsNothingForALiveInputOrWithoutACapture) {
  LiveInput live(Noise(20 * kBlock, 0x1A20));
  CaptureRun run(&live);
  run.rig->clock.RunUntil(SampleTime(run.start, 2 * kBlock));
  std::vector<int16_t> told(4 * kBlock);
  EXPECT_EQ(run.Lookahead(told), 0u);

  VectorAudioInput file(Noise(20 * kBlock, 0x1A21));
  Sb16Rig::Options options;
  options.audio = {&file, &file, &file, nullptr};
  Sb16Rig idle(options);
  ASSERT_TRUE(idle.ResetDsp());
  EXPECT_EQ(idle.card->CaptureLookahead(1, told), 0u);
}

TEST(Sb16CaptureLookahead, SamplesReadEarlyAreCountedApart) {
  // Two runs of one input, one with a look ahead: at every moment the samples read less the
  // ones read early are what the other run has read.
  VectorAudioInput plain_input(Noise(40 * kBlock, 0x1A30));
  VectorAudioInput ahead_input(Noise(40 * kBlock, 0x1A30));
  CaptureRun plain(&plain_input);
  CaptureRun ahead(&ahead_input);
  std::vector<int16_t> told(30 * kBlock);
  for (const int64_t n :
       {1 * kBlock + 5, 2 * kBlock, 9 * kBlock + 77, 35 * kBlock, 40 * kBlock + 3}) {
    const MachineTime t = SampleTime(plain.start, n);
    plain.rig->clock.RunUntil(t);
    ahead.rig->clock.RunUntil(t);
    plain.rig->card->CatchUp();
    ahead.rig->card->CatchUp();
    ahead.Lookahead(told);
    EXPECT_EQ(
        ahead_input.position() - static_cast<std::size_t>(ahead.rig->card->SamplesReadAhead()),
        plain_input.position())
        << "at sample " << n;
  }
  EXPECT_EQ(ahead.moved, plain.moved);
}

}  // namespace
}  // namespace sonotrace::test_support
