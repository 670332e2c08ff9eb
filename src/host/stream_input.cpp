#include "host/stream_input.h"

#include <sys/stat.h>

#include <array>
#include <chrono>

namespace sonotrace::host {
namespace {
// The reader's step: small, so the ring fills evenly between the source's larger reads.
constexpr std::size_t kChunkSamples = 256;
// Room for this many seconds at the card's rate; a fuller ring holds the producer back.
constexpr int kRingSeconds = 8;
constexpr auto kFullRingPause = std::chrono::milliseconds(5);
}  // namespace

StreamInput::StreamInput(std::unique_ptr<platform::AudioInput> source, int latency_ms)
    : source_(std::move(source)), latency_ms_(latency_ms) {}

StreamInput::~StreamInput() {
  if (!reader_.joinable()) return;
  shared_->stop = true;
  // A thread blocked in a read of a stream that went quiet cannot be woken; it owns its
  // share of the state and ends with the process.
  if (shared_->done) {
    reader_.join();
  } else {
    reader_.detach();
  }
}

bool StreamInput::IsStream(const char* path) {
  struct stat info {};
  if (stat(path, &info) != 0) return false;
  return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode);
}

void StreamInput::Start(int rate_hz) {
  if (reader_.joinable()) return;
  latency_samples_ = static_cast<std::size_t>(int64_t{rate_hz} * latency_ms_ / 1000);
  source_->Start(rate_hz);
  // The ring is made for the card's rate now that it is known.
  shared_ = std::make_shared<Shared>(
      std::move(source_), static_cast<std::size_t>(rate_hz) * kRingSeconds + latency_samples_);
  reader_ = std::thread(ReadLoop, shared_);
}

void StreamInput::ReadLoop(std::shared_ptr<Shared> shared) {
  std::array<int16_t, kChunkSamples> chunk{};
  while (!shared->stop) {
    const std::size_t got = shared->source->Read(chunk);
    std::span<const int16_t> left(chunk.data(), got);
    while (!left.empty() && !shared->stop) {
      left = left.subspan(shared->ring.Push(left));
      if (!left.empty()) std::this_thread::sleep_for(kFullRingPause);
    }
    if (got < chunk.size() && shared->source->Finished()) break;
  }
  shared->ended = true;
  shared->done = true;
}

std::size_t StreamInput::Read(std::span<int16_t> out) {
  if (!reader_.joinable()) return 0;
  const bool ended = shared_->ended;  // before the pop: samples pushed until then are seen
  if (!primed_) {
    if (shared_->ring.Size() < latency_samples_ && !ended) return 0;
    primed_ = true;
  }
  const std::size_t given = shared_->ring.Pop(out);
  if (given < out.size() && !ended) primed_ = false;  // ran dry: let the latency build up again
  return given;
}

bool StreamInput::Finished() const {
  return shared_ && shared_->ended && shared_->ring.Size() == 0;
}

}  // namespace sonotrace::host
