// Transfers through DMA in machine time: captures, one-shot playback and recording, the
// interrupts at block ends, and the input signal that runs on between captures.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "support/memory_audio.h"
#include "support/sb16_rig.h"

namespace sonotrace::test_support {
namespace {

using platform::MachineTime;

// It is even, as a 16-bit DMA channel needs, and leaves room in its 64 KiB page, which an 8-bit
// channel cannot count past: the longest transfer here, 18'560 samples of two bytes, runs from
// 0x23400 to 0x2C4FF.
constexpr uint32_t kBuffer = 0x2'3400;  // a physical address above the first 128 KiB
// Counted in samples. A 16-bit block is 512 bytes, and the auto-initialise buffer of two blocks is
// 1024.
constexpr int kBlock = 256;

// Puts the same input behind line, CD and microphone, so it is read whichever source a test
// selects. The options hold plain pointers, which may be null; the tests declare the audio objects
// before the rig, so that they outlive it.
Sb16Rig::Options WithInput(platform::AudioInput* input, platform::AudioOutput* output = nullptr,
                           bool with_dma16 = true) {
  Sb16Rig::Options options;
  options.audio = {input, input, input, output};
  options.with_dma16_channel = with_dma16;
  return options;
}

TEST(Sb16Capture, AutoInitialiseFillsBothHalvesWithOneInterruptPerHalf) {
  for (bool with_dma16 : {true, false}) {
    SCOPED_TRACE(with_dma16 ? "16-bit channel" : "over the 8-bit channel");
    VectorAudioInput input(Ramp16(10 * kBlock));
    Sb16Rig rig(WithInput(&input, nullptr, with_dma16));
    ASSERT_TRUE(rig.ResetDsp());
    // Level 22 with the input gain set here is exactly unity, so memory can be compared with the
    // ramp sample for sample.
    rig.ApplyMixerSettings(0, 22, 22);
    int handled = 0;
    // Without the acknowledgement the line would stay high and the second block end would make no
    // new edge.
    rig.OnInterrupt([&] {
      rig.AcknowledgeInterrupt();
      ++handled;
    });
    // Taken after the reset, which may let the clock run, and directly before the start, because
    // SampleTime counts sample periods from here.
    const MachineTime start = rig.clock.now();
    rig.StartCapture16(kBuffer, kBlock);

    // No interrupt one nanosecond before the block's last sample moves, one exactly then.
    rig.clock.RunUntil(SampleTime(start, kBlock) - 1);
    EXPECT_EQ(rig.irq.edge_count(), 0);
    rig.clock.RunUntil(SampleTime(start, kBlock));
    ASSERT_EQ(rig.irq.edge_count(), 1);
    EXPECT_EQ(rig.irq.edges()[0], SampleTime(start, kBlock));
    EXPECT_EQ(rig.ReadMixer(0x82), 0) << "the handler acknowledged it";

    // The first half holds the first block in order, the second half nothing yet.
    const std::vector<int16_t> ramp = Ramp16(10 * kBlock);
    for (int i = 0; i < kBlock; ++i) ASSERT_EQ(rig.SampleAt(kBuffer + 2 * i), ramp[i]) << i;
    EXPECT_EQ(rig.SampleAt(kBuffer + 2 * kBlock), 0);

    rig.clock.RunUntil(SampleTime(start, 2 * kBlock));
    ASSERT_EQ(rig.irq.edge_count(), 2);
    EXPECT_EQ(rig.irq.edges()[1], SampleTime(start, 2 * kBlock));
    for (int i = 0; i < kBlock; ++i) {
      ASSERT_EQ(rig.SampleAt(kBuffer + 2 * (kBlock + i)), ramp[kBlock + i]) << i;
    }
    // The DMA buffer starts over: the third block replaces the first half.
    rig.clock.RunUntil(SampleTime(start, 3 * kBlock));
    EXPECT_EQ(rig.irq.edge_count(), 3);
    EXPECT_EQ(rig.SampleAt(kBuffer), ramp[2 * kBlock]);
    EXPECT_EQ(handled, 3);
    // Over the 8-bit channel the count is in bytes: two per sample.
    EXPECT_EQ(rig.Channel16().bytes_moved(), 2 * 3 * kBlock);
    // The DMA count covers both halves, so three blocks pass its end once, after the second, while
    // the card's own block count interrupts three times.
    EXPECT_EQ(rig.Channel16().terminal_counts(), 1);
    EXPECT_EQ(rig.ReadMixer(0x82), 0);
  }
}

TEST(Sb16Capture, StatusShowsTheSixteenBitInterruptUntilItsAcknowledgePortIsRead) {
  VectorAudioInput input(Ramp16(4 * kBlock));
  Sb16Rig rig(WithInput(&input));
  ASSERT_TRUE(rig.ResetDsp());
  const MachineTime start = rig.clock.now();
  rig.StartCapture16(kBuffer, kBlock);
  rig.clock.RunUntil(SampleTime(start, kBlock));
  EXPECT_TRUE(rig.irq.high());
  EXPECT_EQ(rig.ReadMixer(0x82), 0x02);
  rig.In(platform::kSb16DspReadStatus);  // the 8-bit acknowledge leaves it
  EXPECT_EQ(rig.ReadMixer(0x82), 0x02);
  rig.In(platform::kSb16DspAck16);
  EXPECT_EQ(rig.ReadMixer(0x82), 0x00);
  EXPECT_FALSE(rig.irq.high());
  // An unacknowledged request holds the line high: the next block end makes no new edge.
  rig.clock.RunUntil(SampleTime(start, 3 * kBlock));
  // The first request was acknowledged by the port read, block two made the second edge, and block
  // three found the line still high because no handler is installed.
  EXPECT_EQ(rig.irq.edge_count(), 2);
}

TEST(Sb16Capture, MemoryIsTheSameWhetherTheProgramPollsOftenOrNever) {
  // The card catches up on every port access; how often that happens must not change a
  // single sample or the interrupt times.
  auto run = [](MachineTime poll_every) {
    VectorAudioInput input(Ramp16(6 * kBlock, 13));
    Sb16Rig rig(WithInput(&input));
    EXPECT_TRUE(rig.ResetDsp());
    rig.ApplyMixerSettings(0, 22, 22);
    rig.OnInterrupt([&] { rig.AcknowledgeInterrupt(); });
    const MachineTime start = rig.clock.now();
    rig.StartCapture16(kBuffer, kBlock);
    // Ends 17 samples into the sixth block, so that the comparison also covers a block that has
    // only partly arrived.
    const MachineTime end = SampleTime(start, 5 * kBlock + 17);
    if (poll_every == 0) {
      rig.clock.RunUntil(end);
    } else {
      while (rig.clock.now() < end) {
        // The last step is cut short so that a polled run stops at exactly the same time as the
        // unpolled one.
        rig.clock.RunUntil(std::min(end, rig.clock.now() + poll_every));
        // Reading the write status makes the card catch up but acknowledges nothing, so the polls
        // leave the interrupt handling to the handler.
        rig.In(platform::kSb16DspWrite);
      }
    }
    // Without polls the card may still owe the samples since its last event; they must be in
    // memory before the copy is taken.
    rig.card->CatchUp();
    std::vector<uint8_t> buffer(rig.memory.begin() + kBuffer,
                                rig.memory.begin() + kBuffer + 4 * kBlock);
    return std::make_pair(buffer, rig.irq.edges());
  };
  const auto never = run(0);
  EXPECT_EQ(never.second.size(), 5u);
  // A sample lasts about 163 microseconds (61 of them take just under 10 ms), so the first step
  // polls several times per sample and the second passes about 18 samples at a time.
  for (MachineTime every : {MachineTime{37 * kMicrosecond}, MachineTime{3 * kMillisecond}}) {
    const auto polled = run(every);
    for (std::size_t i = 0; i < never.first.size(); ++i) {
      ASSERT_EQ(polled.first[i], never.first[i]) << every << " byte " << i;
    }
    EXPECT_EQ(polled.second, never.second) << every;
  }
}

TEST(Sb16Capture, PauseStopsTheSamplesButTheInputSignalRunsOn) {
  VectorAudioInput input(Ramp16(20 * kProgramRateHz));
  Sb16Rig rig(WithInput(&input));
  ASSERT_TRUE(rig.ResetDsp());
  rig.ApplyMixerSettings(0, 22, 22);
  rig.OnInterrupt([&] { rig.AcknowledgeInterrupt(); });
  const MachineTime start = rig.clock.now();
  rig.StartCapture16(kBuffer, kBlock);
  rig.clock.RunUntil(SampleTime(start, kBlock + 10));
  rig.WriteDsp(0xD5);  // pause 16-bit DMA
  rig.dma16.Mask();
  // Read once the pause is in force: everything due up to then has moved, 2 x 266 = 532 bytes, and
  // this count must not grow afterwards.
  const int64_t moved = rig.dma16.bytes_moved();
  EXPECT_EQ(moved, 2 * (kBlock + 10));
  rig.clock.RunFor(2 * kSecond);
  rig.card->CatchUp();
  EXPECT_EQ(rig.dma16.bytes_moved(), moved);
  EXPECT_EQ(rig.irq.edge_count(), 1);
  // Two seconds of the signal went by unrecorded.
  const auto expected_position = static_cast<std::size_t>(kBlock + 10 + 2 * kProgramRateHz);
  // The stream can be a sample ahead of the clock and sample times are rounded, so the position is
  // checked to within 2.
  EXPECT_NEAR(static_cast<double>(input.position()), expected_position, 2);

  // A new capture (after the program's reset) picks the signal up where it now is.
  ASSERT_TRUE(rig.ResetDsp());
  const MachineTime restart = rig.clock.now();
  const std::size_t at = input.position();
  rig.StartCapture16(kBuffer, kBlock);
  rig.clock.RunUntil(SampleTime(restart, kBlock));
  const std::vector<int16_t> ramp = Ramp16(20 * kProgramRateHz);
  const int16_t first = rig.SampleAt(kBuffer);
  // With at samples read from the input, ramp[at] is the next one. The newest one already read,
  // ramp[at - 1], can still be the current sample when the first tick comes.
  EXPECT_TRUE(first == ramp[at] || first == ramp[at - 1]) << "at " << at;
  EXPECT_EQ(input.starts(), 1) << "the signal is started once";
}

// The card's events, stepped one by one: the times they were due at until `end`.
std::vector<MachineTime> EventTimesUntil(Sb16Rig& rig, MachineTime end) {
  std::vector<MachineTime> times;
  while (true) {
    // Looked up afresh in each round, because handling one event can schedule the next.
    const std::optional<MachineTime> due = rig.clock.events().NextDue();
    // An event due exactly at the end still counts; the expected numbers in the test below rely on
    // that.
    if (!due || *due > end) break;
    rig.clock.RunUntil(*due);
    times.push_back(*due);
  }
  // The loop leaves the clock at the last event, so it still has to go the rest of the way to the
  // end.
  rig.clock.RunUntil(end);
  return times;
}

TEST(Sb16Capture, OneEventPerTenMillisecondsOfSamplesAndOneAtEachBlockEnd) {
  VectorAudioInput input(Ramp16(4 * kProgramRateHz));
  Sb16Rig rig(WithInput(&input));
  ASSERT_TRUE(rig.ResetDsp());
  rig.ApplyMixerSettings(0, 22, 22);
  rig.OnInterrupt([&] { rig.AcknowledgeInterrupt(); });
  const MachineTime start = rig.clock.now();
  rig.StartCapture16(kBuffer, kBlock);
  const int blocks = kProgramRateHz / kBlock;  // one second
  // A block of 256 ticks has events at ticks 61, 122, 183, 244 and 256, which is where the factor
  // 5 below comes from.
  const std::vector<MachineTime> running = EventTimesUntil(rig, SampleTime(start, blocks * kBlock));
  // Every 61 ticks (kProgramRateHz / 100) from each block's start, and the block's end: the
  // inputs are looked at by these events, not by a second series of their own.
  EXPECT_EQ(running.size(), static_cast<std::size_t>(5 * blocks));
  // Beginning at the start of the capture checks the first gap as well as those between events.
  MachineTime previous = start;
  for (MachineTime t : running) {
    EXPECT_LE(t - previous, 10 * kMillisecond);
    previous = t;
  }
  EXPECT_EQ(rig.irq.edge_count(), blocks);
  EXPECT_EQ(input.position(), static_cast<std::size_t>(blocks * kBlock + 1)) << "one ahead";

  // Paused, the signal runs on with a look every 10 ms.
  rig.WriteDsp(0xD5);
  const MachineTime paused = rig.clock.now();
  // The looks fall at 10, 20 and so on up to 1000 ms after the pause; the last is due exactly at
  // the end and is included, which makes 100.
  const std::vector<MachineTime> idle = EventTimesUntil(rig, paused + kSecond);
  EXPECT_EQ(idle.size(), 100u);
  EXPECT_NEAR(static_cast<double>(input.position()), 2.0 * blocks * kBlock, 2);
}

TEST(Sb16Capture, InputStartsWithTheFirstCaptureThatReadsIt) {
  VectorAudioInput line(Ramp16(4 * kProgramRateHz));
  VectorAudioInput mic(Ramp16(4 * kProgramRateHz, 3));
  Sb16Rig::Options options;
  // The order is line, CD, microphone, output. Separate objects for line and microphone show which
  // of the two was started.
  options.audio = {&line, nullptr, &mic, nullptr};
  Sb16Rig rig(options);
  ASSERT_TRUE(rig.ResetDsp());
  rig.ApplyMixerSettings(0, 22, 22);
  rig.clock.RunFor(kSecond);
  EXPECT_EQ(line.starts(), 0);
  EXPECT_EQ(line.position(), 0u) << "time before the first capture does not count";

  rig.StartCapture16(kBuffer, kBlock);
  rig.clock.RunFor(kSecond);
  EXPECT_EQ(line.starts(), 1);
  EXPECT_EQ(line.rate_hz(), kProgramRateHz);
  EXPECT_EQ(mic.starts(), 0) << "the microphone is not switched to the converter";
  EXPECT_NEAR(static_cast<double>(line.position()), kProgramRateHz, 1);

  // Switched in while the capture runs, the microphone starts with the next chunk.
  rig.WriteMixer(0x3D, 0x19);
  // 0x19 is the line's 0x18 plus the microphone's 0x01, so the line stays selected and is not
  // started a second time.
  rig.WriteMixer(0x3E, 0x19);
  rig.clock.RunFor(kSecond);
  EXPECT_EQ(mic.starts(), 1);
  EXPECT_NEAR(static_cast<double>(mic.position()), kProgramRateHz, 1);
  EXPECT_EQ(line.starts(), 1);
}

TEST(Sb16Capture, MixerChangesApplyFromTheMomentOfTheWrite) {
  VectorAudioInput input(std::vector<int16_t>(4 * kBlock, 1000));
  Sb16Rig rig(WithInput(&input));
  ASSERT_TRUE(rig.ResetDsp());
  rig.ApplyMixerSettings(0, 22, 22);
  const MachineTime start = rig.clock.now();
  rig.StartCapture16(kBuffer, kBlock);
  // SampleTime(start, 100) is when the hundredth sample, index 99, moves. Index 100 is therefore
  // the first one that the new gain reaches, and index 200 the first silent one.
  rig.clock.RunUntil(SampleTime(start, 100));
  rig.WriteMixer(0x3F, 0x80);  // left input gain one step (x2) down
  rig.WriteMixer(0x40, 0x80);
  rig.clock.RunUntil(SampleTime(start, 200));
  rig.WriteMixer(0x3D, 0x00);  // nothing switched to either side: silence
  rig.WriteMixer(0x3E, 0x00);
  rig.clock.RunUntil(SampleTime(start, kBlock));
  EXPECT_EQ(rig.SampleAt(kBuffer + 2 * 99), 1000);
  EXPECT_EQ(rig.SampleAt(kBuffer + 2 * 100), 500);
  EXPECT_EQ(rig.SampleAt(kBuffer + 2 * 199), 500);
  EXPECT_EQ(rig.SampleAt(kBuffer + 2 * 200), 0);
}

TEST(Sb16Capture, LoudInputSaturatesInsteadOfWrapping) {
  VectorAudioInput input(std::vector<int16_t>(kBlock, -30000));
  Sb16Rig rig(WithInput(&input));
  ASSERT_TRUE(rig.ResetDsp());
  rig.ApplyMixerSettings(0, 31, 22);  // +18 dB over unity
  const MachineTime start = rig.clock.now();
  rig.StartCapture16(kBuffer, kBlock);
  rig.clock.RunUntil(SampleTime(start, kBlock));
  // Level 31 with input gain x8 makes -30000 into -240'000. Keeping just the low 16 bits of that
  // would give 22'144, a loud sample of the wrong sign.
  EXPECT_EQ(rig.SampleAt(kBuffer), -32768);
}

TEST(Sb16Capture, QuitIsRequestedWhenTheSelectedSourcesSignalEnds) {
  VectorAudioInput line(Ramp16(kProgramRateHz / 2));
  VectorAudioInput cd(Ramp16(kProgramRateHz / 4));
  Sb16Rig::Options options;
  options.audio = {&line, &cd, nullptr, nullptr};
  Sb16Rig rig(options);
  ASSERT_TRUE(rig.ResetDsp());
  rig.ApplyMixerSettings(1, 22, 22);  // CD
  rig.OnInterrupt([&] { rig.AcknowledgeInterrupt(); });
  const MachineTime start = rig.clock.now();
  rig.StartCapture16(kBuffer, kBlock);
  // The CD signal lasts 250 ms: 200 ms is before its end, and 300 ms leaves time for the card to
  // notice it. The line's signal is twice as long, so it cannot be the cause.
  rig.clock.RunUntil(start + 200 * kMillisecond);
  EXPECT_EQ(rig.quit_requests, 0);
  rig.clock.RunUntil(start + 300 * kMillisecond);
  EXPECT_EQ(rig.quit_requests, 1) << "a quarter second of CD signal has ended";

  // A signal that ends while its source is not selected asks nothing until it is selected.
  VectorAudioInput short_line(Ramp16(kProgramRateHz / 10));
  VectorAudioInput long_cd(Ramp16(2 * kProgramRateHz));
  options.audio = {&short_line, &long_cd, nullptr, nullptr};
  Sb16Rig rig2(options);
  ASSERT_TRUE(rig2.ResetDsp());
  rig2.ApplyMixerSettings(1, 22, 22);
  rig2.StartCapture16(kBuffer, kBlock);
  rig2.WriteMixer(0x3D, 0x1E);  // line joins CD on the left side: the line signal starts
  // Long enough for the card to take its next chunk, which starts the line signal. From then on
  // the line plays in machine time whether it is selected or not.
  rig2.clock.RunFor(10 * kMillisecond);
  EXPECT_EQ(short_line.starts(), 1);
  // Back to CD alone, so that the line's 100 ms of signal run out within the next 300 ms while it
  // is not selected.
  rig2.WriteMixer(0x3D, 0x06);
  rig2.clock.RunFor(300 * kMillisecond);
  EXPECT_TRUE(short_line.Finished());
  EXPECT_EQ(rig2.quit_requests, 0);
  // Selecting the line on the right side alone is enough to make its ended signal count.
  rig2.WriteMixer(0x3E, 0x18);
  EXPECT_EQ(rig2.quit_requests, 0) << "while a capture runs, its next block end tells";
  // A block of 256 samples takes about 42 ms, so 50 ms is sure to include a block end.
  rig2.clock.RunFor(50 * kMillisecond);
  EXPECT_EQ(rig2.quit_requests, 1);
}

TEST(Sb16Capture, SignalEndsEvenWhileNoCaptureRuns) {
  // Once started, an input file plays on in machine time; its end asks the machine to quit
  // although nothing records, and the card's own events notice it.
  VectorAudioInput input(Ramp16(kProgramRateHz));
  Sb16Rig rig(WithInput(&input));
  ASSERT_TRUE(rig.ResetDsp());
  rig.ApplyMixerSettings(0, 22, 22);
  const MachineTime start = rig.clock.now();
  rig.StartCapture16(kBuffer, kBlock);
  rig.clock.RunUntil(start + 100 * kMillisecond);
  ASSERT_TRUE(rig.ResetDsp());  // capture over
  const bool ended =
      rig.clock.RunUntilTrue([&] { return rig.quit_requests > 0; }, start + 3 * kSecond);
  EXPECT_TRUE(ended);
  // The signal lasts one second and an idle card looks at its inputs every 10 ms, so the request
  // may come at most 20 ms late. The limit of three seconds merely ends the wait if the request
  // does not come.
  EXPECT_LE(rig.clock.now(), start + kSecond + 20 * kMillisecond);
}

TEST(Sb16Record, SingleCycleRecordingRaisesOneInterruptAfterItsLastSample) {
  constexpr int kSamples = 18'560;
  for (bool with_dma16 : {true, false}) {
    SCOPED_TRACE(with_dma16 ? "16-bit channel" : "over the 8-bit channel");
    // Slightly longer than the recording, so that the signal does not end while the recording
    // runs.
    VectorAudioInput input(Ramp16(kSamples + 100));
    Sb16Rig rig(WithInput(&input, nullptr, with_dma16));
    ASSERT_TRUE(rig.ResetDsp());
    rig.ApplyMixerSettings(0, 22, 22);
    bool done = false;
    rig.OnInterrupt([&] {
      rig.AcknowledgeInterrupt();
      done = true;
    });
    const MachineTime start = rig.clock.now();
    rig.StartRecord16(kBuffer, kSamples);
    rig.clock.RunUntil(SampleTime(start, kSamples) - 1);
    EXPECT_FALSE(done);
    EXPECT_TRUE(rig.card->TransferRunning());
    rig.clock.RunUntil(SampleTime(start, kSamples));
    EXPECT_TRUE(done);
    EXPECT_FALSE(rig.card->TransferRunning());
    // A further second shows that a single-cycle transfer does not start over, as an
    // auto-initialise one would.
    rig.clock.RunFor(kSecond);
    EXPECT_EQ(rig.irq.edge_count(), 1);
    EXPECT_EQ(rig.Channel16().bytes_moved(), 2 * kSamples);
    EXPECT_TRUE(rig.Channel16().masked()) << "single-cycle DMA masks itself at terminal count";
    const std::vector<int16_t> ramp = Ramp16(kSamples);
    EXPECT_EQ(rig.SampleAt(kBuffer + 2 * (kSamples - 1)), ramp[kSamples - 1]);
  }
}

TEST(Sb16Record, EveryFormatPutsTheConvertersBytesInMemory) {
  // Edge samples around the byte boundaries and full scale, then a ramp across chunks.
  std::vector<int16_t> signal = {-32768, -32767, -257, -256, -255, -129, -128,  -1,   0,
                                 1,      127,    128,  255,  256,  257,  32766, 32767};
  // The ramp climbs from -32000 in steps of 109. Its last five values pass 32767 and the cast
  // wraps them: i = 595 gives 32855, stored as -32681. With the 17 edge samples this makes 617.
  for (int i = 0; i < 600; ++i) signal.push_back(static_cast<int16_t>(i * 109 - 32000));
  const int samples = static_cast<int>(signal.size());
  struct Case {
    bool sixteen_bit, is_signed, with_dma16;
  };
  const Case cases[] = {{true, true, true},   {true, false, true}, {true, true, false},
                        {true, false, false}, {false, true, true}, {false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.sixteen_bit ? "16" : "8") << "-bit " << (c.is_signed ? "signed" : "unsigned")
                 << (c.with_dma16 ? "" : " over the 8-bit channel"));
    VectorAudioInput input(signal);
    Sb16Rig rig(WithInput(&input, nullptr, c.with_dma16));
    ASSERT_TRUE(rig.ResetDsp());
    rig.ApplyMixerSettings(0, 22, 22);
    const MachineTime start = rig.clock.now();
    rig.StartRecord(kBuffer, samples, c.sixteen_bit, c.is_signed);
    rig.clock.RunUntil(SampleTime(start, samples));
    ASSERT_EQ(rig.irq.edge_count(), 1);
    for (int i = 0; i < samples; ++i) {
      const auto word = static_cast<uint16_t>(signal[i]);
      if (c.sixteen_bit) {
        // The unsigned format is offset binary: flipping the top bit turns -32768 (0x8000) into
        // 0x0000 and 0 into 0x8000. The two checks below also fix the byte order, low byte first.
        const auto expected = static_cast<uint16_t>(c.is_signed ? word : word ^ 0x8000);
        ASSERT_EQ(rig.memory[kBuffer + 2 * i], expected & 0xFF) << i;
        ASSERT_EQ(rig.memory[kBuffer + 2 * i + 1], expected >> 8) << i;
      } else {
        // An 8-bit recording keeps the high byte and drops the low one without rounding: 255 gives
        // 0x00, and -1 (0xFFFF) gives 0xFF signed or 0x7F unsigned.
        const auto high = static_cast<uint8_t>(word >> 8);
        ASSERT_EQ(rig.memory[kBuffer + i], c.is_signed ? high : high ^ 0x80) << i;
      }
    }
  }
}

TEST(Sb16Playback, SingleCycleEightBitPlaybackRaisesOneInterrupt) {
  constexpr int kSamples = 6144;
  CollectingAudioOutput output;
  Sb16Rig rig(WithInput(nullptr, &output));
  ASSERT_TRUE(rig.ResetDsp());
  rig.ApplyMixerSettings(0, 22, 22);
  rig.WriteMixer(0x32, 0xF8);  // voice at full level: voice x master x gain = unity
  rig.WriteMixer(0x33, 0xF8);
  rig.WriteMixer(0x30, 0xB0);
  // The cast keeps the low byte of i * 5, and as 5 is odd the pattern goes through all 256 byte
  // values before it repeats.
  for (int i = 0; i < kSamples; ++i) rig.memory[kBuffer + i] = static_cast<uint8_t>(i * 5);
  int interrupts = 0;
  rig.OnInterrupt([&] {
    rig.AcknowledgeInterrupt();
    ++interrupts;
  });
  const MachineTime start = rig.clock.now();
  rig.StartPlayback8(kBuffer, kSamples);
  rig.clock.RunUntil(SampleTime(start, kSamples) - 1);
  EXPECT_EQ(interrupts, 0);
  EXPECT_EQ(rig.ReadMixer(0x82), 0);
  rig.clock.RunUntil(SampleTime(start, kSamples));
  EXPECT_EQ(interrupts, 1);
  EXPECT_EQ(rig.irq.edges().at(0), SampleTime(start, kSamples));
  rig.clock.RunFor(kSecond);
  EXPECT_EQ(interrupts, 1);
  EXPECT_EQ(rig.dma8.bytes_moved(), kSamples);

  // Unsigned 8-bit samples, centre 128, become 16-bit at the output.
  ASSERT_EQ(output.samples().size(), static_cast<std::size_t>(kSamples));
  EXPECT_EQ(output.last_rate_hz(), kProgramRateHz);
  for (int i = 0; i < kSamples; ++i) {
    // Byte 0 becomes -32768, 128 becomes 0 and 255 becomes 32512. No rounding is involved, because
    // the mixer settings above add up to unity.
    const int expected = (static_cast<uint8_t>(i * 5) - 128) * 256;
    ASSERT_EQ(output.samples()[i], expected) << i;
  }
}

TEST(Sb16Playback, SixteenBitPlaybackOverTheEightBitChannelCountsBytes) {
  constexpr int kSamples = 1000;
  CollectingAudioOutput output;
  // The last argument takes the 16-bit channel away, so the card has to move 16-bit samples
  // through dma8.
  Sb16Rig rig(WithInput(nullptr, &output, false));
  ASSERT_TRUE(rig.ResetDsp());
  rig.ApplyMixerSettings(0, 22, 22);
  rig.WriteMixer(0x32, 0xF8);
  rig.WriteMixer(0x33, 0xF8);
  const std::vector<int16_t> ramp = Ramp16(kSamples, 61);
  for (int i = 0; i < kSamples; ++i) {
    // Low byte first, the same order in which a 16-bit recording is laid out in memory.
    rig.memory[kBuffer + 2 * i] = static_cast<uint8_t>(ramp[i]);
    rig.memory[kBuffer + 2 * i + 1] = static_cast<uint8_t>(ramp[i] >> 8);
  }
  const MachineTime start = rig.clock.now();
  rig.StartPlayback16(kBuffer, kSamples);
  rig.clock.RunUntil(SampleTime(start, kSamples));
  EXPECT_EQ(rig.irq.edge_count(), 1);
  EXPECT_EQ(rig.ReadMixer(0x82), 0x02) << "a 16-bit transfer, whatever its channel";
  EXPECT_EQ(rig.dma8.bytes_moved(), 2 * kSamples);
  EXPECT_EQ(output.samples(), ramp);
}

TEST(Sb16Playback, OutputLevelFollowsVoiceMasterAndOutputGain) {
  struct Case {
    uint8_t voice, master, gain;
    double factor;
  };
  // The factor is 2 to a third of the summed settings. Voice 0xC0 is level 24 of 31, so -7; master
  // 0xB0 (-9) cancels gain 0xC0 (+9); master 0xE0 is level 28, so -3, which halves.
  const Case cases[] = {
      {0xF8, 0xB0, 0xC0, 1.0},                  // voice full, program master: unity
      {0xC0, 0xB0, 0xC0, std::exp2(-7.0 / 3)},  // voice at its reset value
      {0xF8, 0xF8, 0x00, 1.0},
      {0xF8, 0xE0, 0x00, std::exp2(-1.0)},
  };
  for (const Case& c : cases) {
    CollectingAudioOutput output;
    Sb16Rig rig(WithInput(nullptr, &output));
    ASSERT_TRUE(rig.ResetDsp());
    for (uint8_t reg : {0x32, 0x33}) rig.WriteMixer(reg, c.voice);
    for (uint8_t reg : {0x30, 0x31}) rig.WriteMixer(reg, c.master);
    for (uint8_t reg : {0x41, 0x42}) rig.WriteMixer(reg, c.gain);
    // 228 - 128 = 100, and 100 x 256 = 25'600 at unity. In the second row 25'600 x 0.1984 rounds
    // to 5080. With a constant block it does not matter which output sample is compared.
    for (int i = 0; i < 64; ++i) rig.memory[kBuffer + i] = 228;  // +100 of 8-bit
    const MachineTime start = rig.clock.now();
    rig.StartPlayback8(kBuffer, 64);
    rig.clock.RunUntil(SampleTime(start, 64));
    ASSERT_EQ(output.samples().size(), 64u);
    EXPECT_EQ(output.samples()[10], std::lround(25600 * c.factor))
        << std::hex << int{c.voice} << " " << int{c.master} << " " << int{c.gain};
  }
}

TEST(Sb16Playback, ResetEndsAPlaybackAndWithdrawsItsInterrupt) {
  CollectingAudioOutput output;
  Sb16Rig rig(WithInput(nullptr, &output));
  ASSERT_TRUE(rig.ResetDsp());
  const MachineTime start = rig.clock.now();
  rig.StartPlayback8(kBuffer, 1000);
  rig.clock.RunUntil(SampleTime(start, 500));
  ASSERT_TRUE(rig.ResetDsp());
  // The 500 samples left would take far less than a second, so a playback that survived the reset
  // would interrupt within this time.
  rig.clock.RunFor(kSecond);
  EXPECT_EQ(rig.irq.edge_count(), 0);
  EXPECT_FALSE(rig.card->TransferRunning());
  EXPECT_EQ(output.samples().size(), 500u);
}

TEST(Sb16Capture, ExitAutoInitialiseEndsAfterTheRunningBlock) {
  VectorAudioInput input(Ramp16(8 * kBlock));
  Sb16Rig rig(WithInput(&input));
  ASSERT_TRUE(rig.ResetDsp());
  rig.OnInterrupt([&] { rig.AcknowledgeInterrupt(); });
  const MachineTime start = rig.clock.now();
  rig.StartCapture16(kBuffer, kBlock);
  rig.clock.RunUntil(SampleTime(start, kBlock + 5));
  // Sent at sample 261, five samples into the second block. That block still completes and
  // interrupts, which gives two edges and 2 x 512 = 1024 bytes.
  rig.WriteDsp(0xD9);
  rig.clock.RunFor(kSecond);
  EXPECT_EQ(rig.irq.edge_count(), 2);
  EXPECT_EQ(rig.dma16.bytes_moved(), 2 * 2 * kBlock);
}

TEST(Sb16Monitor, SwitchedInputIsHeardOnlyWhenMonitoringIsOn) {
  for (bool monitor : {false, true}) {
    VectorAudioInput input(std::vector<int16_t>(4 * kBlock, 8000));
    CollectingAudioOutput output;
    Sb16Rig::Options options = WithInput(&input, &output);
    options.config.monitor_input = monitor;
    Sb16Rig rig(options);
    ASSERT_TRUE(rig.ResetDsp());
    rig.ApplyMixerSettings(0, 22, 22);
    const MachineTime start = rig.clock.now();
    rig.StartCapture16(kBuffer, kBlock);
    rig.clock.RunUntil(SampleTime(start, 100));
    // Brings the output up to the current time, so that the samples can be counted.
    rig.card->CatchUp();
    if (!monitor) {
      EXPECT_TRUE(output.samples().empty());
      continue;
    }
    // Line level 22 and master 22 with output gain x8: 2^-3 of the input.
    ASSERT_EQ(output.samples().size(), 100u);
    EXPECT_EQ(output.samples()[50], 1000);
    rig.WriteMixer(0x3C, 0x00);  // the program's mute of the monitored input
    rig.clock.RunUntil(SampleTime(start, 200));
    rig.card->CatchUp();
    ASSERT_EQ(output.samples().size(), 100u) << "nothing heard, nothing written";
    rig.WriteMixer(0x3C, 0x18);
    // Halting the capture does not stop the monitored input from being heard.
    rig.WriteDsp(0xD5);
    rig.clock.RunFor(100 * kMillisecond);
    rig.card->CatchUp();
    // 100 ms is about 610 samples at this rate; asking for more than 500 leaves some room for
    // chunks that are not yet written.
    EXPECT_GT(output.samples().size(), 100u + 500u);
    EXPECT_EQ(output.samples().back(), 1000);
  }
}

TEST(Sb16Monitor, AnInputACaptureStartedIsHeardAfterAnEarlierPlayback) {
  // The playback's mix is worked out while the line has not started; the capture that starts
  // it must not leave the monitored output on that old mix.
  VectorAudioInput input(std::vector<int16_t>(4 * kProgramRateHz, 8000));
  CollectingAudioOutput output;
  Sb16Rig::Options options = WithInput(&input, &output);
  options.config.monitor_input = true;
  Sb16Rig rig(options);
  ASSERT_TRUE(rig.ResetDsp());
  rig.ApplyMixerSettings(0, 22, 22);
  MachineTime start = rig.clock.now();
  rig.StartPlayback8(kBuffer, 50);
  rig.clock.RunUntil(SampleTime(start, 50));
  // Playback alone must leave the line unstarted, or the test would not reach the case it is
  // about.
  EXPECT_EQ(input.starts(), 0);
  ASSERT_TRUE(rig.ResetDsp());
  // The second transfer is timed from its own start, since the playback and the reset have moved
  // the clock on.
  start = rig.clock.now();
  rig.StartCapture16(kBuffer, kBlock);
  rig.clock.RunUntil(SampleTime(start, 100));
  rig.WriteDsp(0xD5);  // paused: the monitor's own clock plays the line on
  // Counted after the pause, so that the capture's own ticks cannot account for the growth checked
  // below.
  const std::size_t before = output.samples().size();
  rig.clock.RunFor(100 * kMillisecond);
  rig.card->CatchUp();
  ASSERT_GT(output.samples().size(), before + 500u);
  // 8000 at 2^-3 is 1000, as in the test before. A mix still left over from the playback would not
  // have the line in it.
  EXPECT_EQ(output.samples().back(), 1000);
}

}  // namespace
}  // namespace sonotrace::test_support
