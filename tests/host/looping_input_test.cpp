// --loop's input: each round gives the whole file again, whatever the reads' sizes, and an
// input that gives nothing, or can no longer be opened, ends instead of spinning.
#include "host/audio/looping_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace sonotrace::host {
namespace {

// A "file" of the samples 1..n.
class CountingFile final : public platform::AudioInput {
 public:
  explicit CountingFile(int16_t n) : n_(n) {}
  void Start(int rate_hz) override { started_rate = rate_hz; }
  std::size_t Read(std::span<int16_t> out) override {
    std::size_t count = 0;
    while (count < out.size() && next_ <= n_) out[count++] = next_++;
    return count;
  }
  bool Finished() const override { return next_ > n_; }
  int started_rate = 0;

 private:
  int16_t n_;
  int16_t next_ = 1;
};

TEST(LoopingInput, EveryRoundGivesTheWholeFileInReadsOfAnySize) {
  for (const std::size_t chunk :
       {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{64}}) {
    SCOPED_TRACE(chunk);
    int opened = 1;
    LoopingInput input(std::make_unique<CountingFile>(5), [&] {
      ++opened;
      return std::make_unique<CountingFile>(5);
    });
    input.Start(6144);
    std::vector<int16_t> got;
    std::vector<int16_t> buffer(chunk);
    while (got.size() < 17) {
      const std::size_t n = input.Read(buffer);
      ASSERT_EQ(n, chunk);  // never short: the next round follows at once
      got.insert(got.end(), buffer.begin(), buffer.end());
    }
    got.resize(17);
    EXPECT_EQ(got, (std::vector<int16_t>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2}));
    EXPECT_FALSE(input.Finished());
    EXPECT_GE(opened, 4);
  }
}

TEST(LoopingInput, AnEmptyFileOrOneThatCannotBeOpenedAgainEnds) {
  LoopingInput empty(std::make_unique<CountingFile>(0),
                     [] { return std::make_unique<CountingFile>(0); });
  empty.Start(6144);
  std::vector<int16_t> buffer(8);
  EXPECT_EQ(empty.Read(buffer), 0u);
  EXPECT_TRUE(empty.Finished());

  LoopingInput gone(std::make_unique<CountingFile>(3), [] { return nullptr; });
  gone.Start(6144);
  EXPECT_EQ(gone.Read(buffer), 3u);
  EXPECT_TRUE(gone.Finished());
  EXPECT_EQ(gone.Read(buffer), 0u);
}

}  // namespace
}  // namespace sonotrace::host
