/*
 * Tests the single-producer, single-consumer ring, first on one thread, where each count and value
 * can be worked out by hand, then with a producer and a consumer running at once. Push and Pop
 * return how many items they moved, and callers rely on that count to go on.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include "host/audio/spsc_ring.h"

namespace sonotrace::host {
namespace {

TEST(SpscRing, CapacityIsAPowerOfTwoAtLeastAsked) {
  // One is already a power of two, yet the capacity is 2.
  EXPECT_EQ(SpscRing<int16_t>(1).capacity(), 2u);
  EXPECT_EQ(SpscRing<int16_t>(100).capacity(), 128u);
  EXPECT_EQ(SpscRing<int16_t>(128).capacity(), 128u);
}

TEST(SpscRing, FullRingTakesFewerAndEmptyRingGivesFewer) {
  SpscRing<int> ring(8);
  std::array<int, 12> in{};
  std::iota(in.begin(), in.end(), 1);
  // All 8 slots can be filled; the surplus 9 to 12 is refused and overwrites nothing.
  EXPECT_EQ(ring.Push(in), 8u);
  EXPECT_EQ(ring.Size(), 8u);
  EXPECT_EQ(ring.Push(std::span<const int>(in.data(), 1)), 0u);
  std::array<int, 5> out{};
  EXPECT_EQ(ring.Pop(out), 5u);
  EXPECT_EQ(out, (std::array<int, 5>{1, 2, 3, 4, 5}));
  // Across the end of the storage: the order holds.
  EXPECT_EQ(ring.Push(std::span<const int>(in.data() + 8, 4)), 4u);
  std::array<int, 10> rest{};
  // 6, 7 and 8 were left, and four more came in, hence 7 of the 10 asked for.
  EXPECT_EQ(ring.Pop(rest), 7u);
  EXPECT_EQ((std::vector<int>(rest.begin(), rest.begin() + 7)),
            (std::vector<int>{6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(ring.Pop(rest), 0u);
}

TEST(SpscRing, TwoThreadsMoveASequenceInOrderWithoutLoss) {
  // Producer and consumer use different, coprime chunk sizes so that every wrap position
  // and every full and empty boundary is met many times.
  constexpr uint32_t kCount = 2'000'000;
  SpscRing<uint32_t> ring(1000);
  std::thread producer([&] {
    std::array<uint32_t, 37> chunk{};
    uint32_t next = 0;
    while (next < kCount) {
      const uint32_t n = std::min<uint32_t>(chunk.size(), kCount - next);
      for (uint32_t i = 0; i < n; ++i) chunk[i] = next + i;
      std::size_t done = 0;
      while (done < n) {
        // A full ring may take part of the chunk or none, so the push is retried from the first
        // item not yet taken.
        done += ring.Push(std::span<const uint32_t>(chunk.data() + done, n - done));
      }
      next += n;
    }
  });
  std::array<uint32_t, 53> chunk{};
  uint32_t expected = 0;
  bool in_order = true;
  while (expected < kCount) {
    const std::size_t n = ring.Pop(chunk);
    for (std::size_t i = 0; i < n; ++i) in_order = in_order && chunk[i] == expected++;
  }
  // After the join neither side touches the ring, so the size read below is final.
  producer.join();
  EXPECT_TRUE(in_order);
  EXPECT_EQ(ring.Size(), 0u);
}

}  // namespace
}  // namespace sonotrace::host
