#include "platform/devices/sb16/input_stream.h"

#include <algorithm>

namespace sonotrace::platform {

Sb16InputStream::Sb16InputStream(AudioInput* input) : input_(input) {
  scratch_.resize(kReadChunkSamples);
}

void Sb16InputStream::Start(MachineTime origin, int rate_hz) {
  started_ = true;
  on_clock_ = false;
  origin_ = origin;
  rate_hz_ = rate_hz;
  live_ = input_->LiveCapture();  // what kind of input it is: it stays so
  input_->Start(rate_hz);
}

void Sb16InputStream::StartOnClock(MachineTime clock_origin, int64_t tick, int rate_hz) {
  Start(TimeOfTick(clock_origin, tick, rate_hz), rate_hz);
  on_clock_ = rate_hz > 0 && rate_hz <= kNanosPerSecond / 2;
  clock_origin_ = clock_origin;
  start_tick_ = tick;
}

void Sb16InputStream::ReadUpTo(int64_t end_index, bool ahead) {
  // One sample ahead of what is due, unless samples a live device has not delivered yet
  // would become silence.
  if (!ahead) NoteRead(end_index);
  if (!live_) ++end_index;
  while (read_count_ < end_index) {
    const auto want =
        static_cast<std::size_t>(std::min<int64_t>(end_index - read_count_, kReadChunkSamples));
    std::span<int16_t> chunk(scratch_.data(), want);
    const std::size_t got = finished_ ? 0 : input_->Read(chunk);
    // What the backend did not have is silence (a live device that fell behind, or the end).
    std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(std::min(got, want)), chunk.end(), 0);
    if (got < want && !finished_ && input_->Finished()) {
      finished_ = true;
      real_samples_ = read_count_ + static_cast<int64_t>(got);
    }
    kept_.insert(kept_.end(), chunk.begin(), chunk.end());
    read_count_ += static_cast<int64_t>(want);
  }
}

void Sb16InputStream::EraseReleased() {
  kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(kept_offset_));
  kept_offset_ = 0;
}

void Sb16InputStream::CatchUpWith(int64_t due) {
  if (due > read_count_ + kReadChunkSamples) {
    // Far behind (a long jump of machine time): drop the kept samples and read in chunks,
    // keeping only the newest.
    while (read_count_ < due - 1) {
      kept_.clear();
      kept_offset_ = 0;
      kept_first_ = read_count_;
      ReadUpTo(std::min(due - 1, read_count_ + kReadChunkSamples));
    }
    kept_.clear();
    kept_offset_ = 0;
    kept_first_ = read_count_;
  }
  ReadUpTo(due);
  Release(due - 1);
}

}  // namespace sonotrace::platform
