// The card's input stream read a chunk at a time (ReadThrough, as the card does for each
// chunk of ticks) against sample by sample: the same samples, the same end of the signal,
// and far fewer calls into the backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/core/time.h"
#include "platform/devices/sb16/input_stream.h"
#include "platform/devices/sb16/tick_times.h"
#include "support/memory_audio.h"

namespace sonotrace::platform {
namespace {

using test_support::Ramp16;
using test_support::VectorAudioInput;

class CountingInput : public VectorAudioInput {
 public:
  using VectorAudioInput::VectorAudioInput;
  std::size_t Read(std::span<int16_t> out) override {
    ++reads;
    return VectorAudioInput::Read(out);
  }
  int reads = 0;
};

struct Reading {
  std::vector<int16_t> samples;
  std::vector<bool> finished;  // after each chunk
  int reads = 0;
};

// 3000 samples of a 2500-sample signal in chunks of 1..200, with Release as the card calls it.
Reading ReadAll(bool in_chunks) {
  CountingInput input(Ramp16(2500));
  Sb16InputStream stream(&input);
  stream.Start(0, 6144);
  Reading reading;
  int64_t next = 0;
  for (int chunk = 0; next < 3000; ++chunk) {
    const int64_t last = std::min<int64_t>(next + 1 + (chunk * 37) % 200, 3000) - 1;
    if (in_chunks) stream.ReadThrough(last);
    for (int64_t i = next; i <= last; ++i) reading.samples.push_back(stream.SampleAt(i));
    stream.Release(last);
    reading.finished.push_back(stream.finished());
    next = last + 1;
  }
  reading.reads = input.reads;
  return reading;
}

TEST(Sb16InputStream, ChunkReadsGiveTheSamplesAndTheEndOfSampleReads) {
  const Reading one_by_one = ReadAll(false);
  const Reading chunked = ReadAll(true);
  EXPECT_EQ(chunked.samples, one_by_one.samples);
  EXPECT_EQ(chunked.finished, one_by_one.finished);
  const std::vector<int16_t> signal = Ramp16(2500);
  ASSERT_EQ(one_by_one.samples.size(), 3000u);
  EXPECT_TRUE(std::equal(signal.begin(), signal.end(), one_by_one.samples.begin()));
  EXPECT_EQ(one_by_one.samples[2999], 0) << "silence after the end";
  EXPECT_TRUE(chunked.finished.back());
  EXPECT_LT(chunked.reads * 10, one_by_one.reads);
}

// On the clock it was started on, a tick's sample is found by an addition (IndexOfTick); it
// must be the sample IndexAt finds from the tick's time, on every rate, origin and tick,
// including ticks far enough out that the time arithmetic goes to 128 bits.
TEST(Sb16InputStream, TicksOnTheStartingClockMapToTheSamplesTheirTimesDo) {
  std::mt19937_64 random(16);
  const int rates[] = {1,     3,     4000,  5512,  8000,   11025,    22050,
                       44100, 45454, 48000, 65535, 999983, 500000000};
  VectorAudioInput input(Ramp16(16));
  for (int round = 0; round < 400; ++round) {
    const int rate = rates[round % std::size(rates)];
    const MachineTime origin = static_cast<MachineTime>(random() % 1'000'000'000'000'000'000);
    // Times must stay in range: up to 2e18 ns past the origin.
    const int64_t tick_limit = std::min<int64_t>(int64_t{1} << 42, int64_t{2'000'000'000} * rate);
    const int64_t start = static_cast<int64_t>(random() % static_cast<uint64_t>(tick_limit / 2));
    Sb16InputStream stream(&input);
    stream.StartOnClock(origin, start, rate);
    ASSERT_TRUE(stream.OnClock(origin, rate));
    EXPECT_FALSE(stream.OnClock(origin + 1, rate));
    EXPECT_FALSE(stream.OnClock(origin, rate + 1));
    const auto expect_same = [&](int64_t tick) {
      ASSERT_EQ(stream.IndexOfTick(tick), stream.IndexAt(TimeOfTick(origin, tick, rate)))
          << "rate " << rate << " origin " << origin << " start " << start << " tick " << tick;
    };
    for (int64_t tick = start; tick < start + 3000; ++tick) expect_same(tick);
    for (int i = 0; i < 200; ++i) {
      expect_same(start + static_cast<int64_t>(random() % static_cast<uint64_t>(tick_limit / 2)));
    }
  }
}

// The card's two ways to take a chunk's samples: by the tick mapping (a span of kept samples,
// or SampleAt per index where the span is not kept) and by each tick's time. Same samples on
// random chunks, with the releases the card does after each chunk.
TEST(Sb16InputStream, TickMappedChunksTakeTheSamplesTheTickTimesDo) {
  std::mt19937_64 random(24);
  const int rates[] = {4000, 8000, 11025, 22050, 44100, 48000, 65535};
  for (int round = 0; round < 60; ++round) {
    const int rate = rates[round % std::size(rates)];
    const MachineTime origin = static_cast<MachineTime>(random() % 1'000'000'000'000'000);
    const int64_t start = static_cast<int64_t>(random() % 100'000'000);
    VectorAudioInput mapped_input(Ramp16(5000, 13));
    VectorAudioInput timed_input(Ramp16(5000, 13));
    Sb16InputStream mapped(&mapped_input);
    Sb16InputStream timed(&timed_input);
    mapped.StartOnClock(origin, start, rate);
    timed.Start(TimeOfTick(origin, start, rate), rate);
    int64_t tick = start + 1;
    int kept_chunks = 0;
    int chunks = 0;
    std::vector<MachineTime> times;
    while (tick < start + 6000) {
      const int count = 1 + static_cast<int>(random() % 300);
      times.resize(static_cast<std::size_t>(count));
      FillTickTimes(origin, tick, rate, times);
      ++chunks;
      const int64_t first = mapped.IndexOfTick(tick);
      const int64_t last = mapped.IndexOfTick(tick + count - 1);
      mapped.ReadThrough(last);
      timed.ReadThrough(timed.IndexAt(times.back()));
      const int16_t* kept = mapped.KeptFrom(first);
      // Not kept after a long skip (only the newest sample is kept then): SampleAt per index.
      kept_chunks += kept != nullptr;
      for (int k = 0; k < count; ++k) {
        const int16_t want = timed.SampleAt(timed.IndexAt(times[static_cast<std::size_t>(k)]));
        if (kept != nullptr) {
          ASSERT_EQ(kept[k], want) << "rate " << rate << " tick " << tick + k;
        }
        ASSERT_EQ(mapped.SampleAt(first + k), want);
      }
      // Sometimes the card skips a stretch (the transfer paused): the next chunk starts later.
      if (random() % 8 == 0) {
        const int64_t skip = static_cast<int64_t>(random() % 2000);
        mapped.AdvanceTo(TimeOfTick(origin, tick + count + skip, rate));
        timed.AdvanceTo(TimeOfTick(origin, tick + count + skip, rate));
        tick += skip;
      }
      mapped.Release(last);
      timed.Release(timed.IndexAt(times.back()));
      ASSERT_EQ(mapped.finished(), timed.finished());
      tick += count;
    }
    EXPECT_TRUE(mapped.finished());
    EXPECT_GT(kept_chunks * 2, chunks) << "most chunks are a span of kept samples";
    EXPECT_EQ(mapped.KeptFrom(-1), nullptr);
  }
}

}  // namespace
}  // namespace sonotrace::platform
