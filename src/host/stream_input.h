// A live stream through a pipe (a decoder's output, a FIFO, a character device) as the
// signal on a card input. Reading such a file blocks until the stream's next bytes arrive,
// so the reads run on a thread of their own, which pushes card-rate samples into a
// lock-free ring; the machine's thread takes what there is, as from a capture device, and
// never waits for the network. A latency is held in hand so that the stream's bursts (one
// decoder read is up to a second of sound) do not leave the card short; when it runs dry
// anyway, the card gets what there is (it pads with silence) and the latency builds up
// again. A producer faster than real time is held back by the full ring, not dropped.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>

#include "host/spsc_ring.h"
#include "platform/audio_io.h"

namespace sonotrace::host {

class StreamInput final : public platform::AudioInput {
 public:
  // `source` is read only on the reader thread from Start on; `latency_ms` of its samples
  // are gathered before the card gets the first ones.
  StreamInput(std::unique_ptr<platform::AudioInput> source, int latency_ms);
  ~StreamInput() override;
  StreamInput(const StreamInput&) = delete;
  StreamInput& operator=(const StreamInput&) = delete;

  void Start(int rate_hz) override;
  std::size_t Read(std::span<int16_t> out) override;
  // The stream has ended and the card has had every sample of it.
  bool Finished() const override;

  // Whether a file of this type is read as a stream (a pipe, FIFO, socket or device) rather
  // than a regular file.
  static bool IsStream(const char* path);

 private:
  // What the reader thread uses; it holds a share, so a thread still blocked in a read when
  // the run ends (a stream that went quiet) can be left to the process's exit safely.
  struct Shared {
    std::unique_ptr<platform::AudioInput> source;
    SpscRing<int16_t> ring;
    std::atomic<bool> ended = false;  // the source has given its last sample
    std::atomic<bool> stop = false;   // the input is being destroyed
    std::atomic<bool> done = false;   // the thread has left its loop
    explicit Shared(std::unique_ptr<platform::AudioInput> s, std::size_t capacity)
        : source(std::move(s)), ring(capacity) {}
  };
  static void ReadLoop(std::shared_ptr<Shared> shared);

  std::unique_ptr<platform::AudioInput> source_;  // until Start hands it to the thread
  std::shared_ptr<Shared> shared_;
  std::thread reader_;
  int latency_ms_ = 0;
  std::size_t latency_samples_ = 0;
  bool primed_ = false;
};

}  // namespace sonotrace::host
