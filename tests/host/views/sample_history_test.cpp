// The views' input history: positions held across the ring's wrap, the block a view asks for
// while the card has read ahead of it, and positions never read or no longer kept.
#include "host/views/sample_history.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace sonotrace::host::views {
namespace {

// Sample i of the input is i (mod 2^15), so a position read back names itself.
std::vector<int16_t> InputRun(int64_t first, std::size_t count) {
  std::vector<int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<int16_t>((first + static_cast<int64_t>(i)) % 32768);
  }
  return samples;
}

TEST(SampleHistory, HoldsTheNewestCapacityByPositionAcrossWraps) {
  SampleHistory history(100);
  // Pieces of odd sizes, one longer than the ring: 437 samples, the ring wrapped four times.
  int64_t end = 0;
  for (std::size_t piece : {7u, 93u, 1u, 150u, 0u, 99u, 87u}) {
    history.Append(InputRun(end, piece));
    end += static_cast<int64_t>(piece);
  }
  ASSERT_EQ(history.end(), 437);

  struct Case {
    int64_t first;
    std::size_t count;
    bool held;
  };
  const Case cases[] = {
      {337, 100, true},  // the oldest kept through the newest, across the wrap
      {400, 37, true},   // the newest
      {436, 1, true},
      {380, 30, true},   // a block behind the newest, as the views ask while the card reads ahead
      {336, 10, false},  // overwritten
      {430, 8, false},   // one not read yet
      {-1, 2, false},    // before the input
      {0, 1, false},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> out(c.count, 1234);
    EXPECT_EQ(history.Read(c.first, out), c.held) << c.first;
    EXPECT_EQ(out, c.held ? InputRun(c.first, c.count) : std::vector<int16_t>(c.count, 0))
        << c.first;
  }
}

TEST(SampleHistory, KeepsMoreThanTheLongestLookAheadAndAWindow) {
  // 440 blocks read ahead of the step, and the three seconds before it.
  EXPECT_GT(SampleHistory::kDefaultCapacity, std::size_t{440 * 256 + 18'432});
}

}  // namespace
}  // namespace sonotrace::host::views
