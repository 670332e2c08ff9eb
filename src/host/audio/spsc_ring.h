// A lock-free ring between exactly one producer thread and one consumer thread (an audio
// device callback and the machine's thread). Neither side ever blocks or allocates: a full
// ring takes fewer items than offered, an empty one gives fewer than asked.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <span>
#include <vector>

namespace sonotrace::host {

template <typename T>
class SpscRing {
 public:
  // Holds at least `min_capacity` items (rounded up to a power of two).
  explicit SpscRing(std::size_t min_capacity)
      : buffer_(std::bit_ceil(std::max<std::size_t>(min_capacity, 2))), mask_(buffer_.size() - 1) {}
  SpscRing(const SpscRing&) = delete;
  SpscRing& operator=(const SpscRing&) = delete;

  std::size_t capacity() const { return buffer_.size(); }

  // Producer only. Returns how many items were taken (the first ones of `items`).
  std::size_t Push(std::span<const T> items) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    const std::size_t n = std::min(items.size(), buffer_.size() - (head - tail));
    for (std::size_t i = 0; i < n; ++i) buffer_[(head + i) & mask_] = items[i];
    // Release: the items are visible before the consumer sees the new head.
    head_.store(head + n, std::memory_order_release);
    return n;
  }

  // Consumer only. Returns how many items were written to the front of `out`.
  std::size_t Pop(std::span<T> out) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    const std::size_t n = std::min(out.size(), head - tail);
    for (std::size_t i = 0; i < n; ++i) out[i] = buffer_[(tail + i) & mask_];
    // Release: the slots are read before the producer may overwrite them.
    tail_.store(tail + n, std::memory_order_release);
    return n;
  }

  // Items waiting. Exact on either side about its own operations; the other side may have
  // moved on since.
  std::size_t Size() const {
    // Tail first: the head read after it is never behind it.
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    return head_.load(std::memory_order_acquire) - tail;
  }

 private:
  std::vector<T> buffer_;
  std::size_t mask_ = 0;
  // Free-running counters (they wrap at 2^64 in step, so head - tail stays right); each on
  // its own cache line so the two threads do not contend for one.
  alignas(64) std::atomic<std::size_t> head_ = 0;  // written by the producer
  alignas(64) std::atomic<std::size_t> tail_ = 0;  // written by the consumer
};

}  // namespace sonotrace::host
