// The card's input stream read a chunk at a time (ReadThrough, as the card does for each
// chunk of ticks) against sample by sample: the same samples, the same end of the signal,
// and far fewer calls into the backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/devices/sb16/input_stream.h"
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

}  // namespace
}  // namespace sonotrace::platform
