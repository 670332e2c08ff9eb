// The signal of one input backend in machine time. It starts when a capture first reads it
// and from then on runs on: as machine time passes its samples are read from the backend
// whether a capture takes them or not, so an input file plays at its own pace (and ends
// when its time is up) even while the program does not record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/audio_io.h"
#include "platform/core/time.h"

namespace sonotrace::platform {

class Sb16InputStream {
 public:
  explicit Sb16InputStream(AudioInput* input);

  bool started() const { return started_; }
  // The backend said its signal has ended (the end of an input file).
  bool finished() const { return finished_; }
  // The backend's samples, once finished().
  int64_t real_samples() const { return real_samples_; }
  // The input is a live capture device (known once started).
  bool live() const { return live_; }
  // Whether the signal has ended and sample `index` is its last one or beyond it. An input
  // that is read, not captured, is read one sample ahead, so that its end is known by the
  // time its last sample is taken, whenever the card happens to be read.
  bool EndsBy(int64_t index) const { return finished_ && index >= real_samples_ - 1; }
  // Starts the signal so that its sample 0 covers the time from `origin` to one period later.
  void Start(MachineTime origin, int rate_hz);
  // Starts the signal at tick `tick` of a sample clock (TimeOfTick(clock_origin, tick,
  // rate_hz)) and remembers that clock, so that its later ticks map to samples by an addition.
  void StartOnClock(MachineTime clock_origin, int64_t tick, int rate_hz);
  // Whether the signal was started on this clock (same origin and rate). Then tick j, at
  // TimeOfTick(clock_origin, j, rate_hz), is sample IndexOfTick(j) = j - tick - 1: exactly
  // IndexAt of that time. (With d = j - tick, the time from this signal's origin is
  // d/rate seconds plus less than 1 ns either way from the two roundings up, so times the rate
  // it is d seconds plus less than rate_hz ns, and rounding to the nearest second gives d
  // while rate_hz <= 0.5e9.)
  bool OnClock(MachineTime clock_origin, int rate_hz) const {
    return on_clock_ && clock_origin == clock_origin_ && rate_hz == rate_hz_;
  }
  int64_t IndexOfTick(int64_t tick) const { return tick - start_tick_ - 1; }
  // The index of the sample that covers time `t`, the one a converter holds at that moment.
  // (Inline, with SampleAt: the card asks once per sample and source.)
  int64_t IndexAt(MachineTime t) const;
  // Sample `index`, reading ahead from the backend as far as needed. Indices must not go
  // back further than the last sample kept (see Release).
  int16_t SampleAt(int64_t index);
  // Reads through sample `index` in one go, as SampleAt of every index up to it would one
  // by one: a chunk of ticks asks for its samples once instead of sample by sample.
  void ReadThrough(int64_t index) {
    if (index >= read_count_) ReadUpTo(index + 1);
    NoteRead(index + 1);
  }
  // Reads through sample `index` for a look ahead (Sb16Card::CaptureLookahead): the samples
  // are kept for their ticks as if read then; ReadAhead counts them until then.
  void ReadAheadThrough(int64_t index) {
    if (index >= read_count_) ReadUpTo(index + 1, /*ahead=*/true);
  }
  // The backend's samples read only because of a look ahead: those the reads of the samples
  // due so far (one ahead) would not have taken yet. A count of the samples read from the
  // backend less this is the count without the look ahead.
  int64_t ReadAhead() const {
    const int64_t real_end = finished_ ? real_samples_ : read_count_;
    return std::min(read_count_, real_end) - std::min(natural_end_, real_end);
  }
  // The kept samples from `index` on, or nullptr if `index` is not kept (before the first kept
  // sample or not read yet). For index >= 0 these are SampleAt(index), SampleAt(index + 1), ...
  const int16_t* KeptFrom(int64_t index) const {
    if (index < kept_first_ || index >= read_count_) return nullptr;
    return kept_.data() + kept_offset_ + (index - kept_first_);
  }
  // Samples before `index` are no longer needed (the newest one read is always kept).
  void Release(int64_t index) {
    const int64_t keep_from = std::min(index, read_count_ - 1);
    if (keep_from <= kept_first_) return;
    kept_offset_ += static_cast<std::size_t>(keep_from - kept_first_);
    kept_first_ = keep_from;
    // Erased once the released part is a read chunk and at least what is still kept, so that a
    // long read-ahead is not moved at every chunk.
    if (kept_offset_ >= kReadChunkSamples && kept_offset_ >= kept_.size() - kept_offset_) {
      EraseReleased();
    }
  }
  // Reads and drops every sample that is due by time `t`. (Inline: the card calls it at
  // every catch-up, mostly just after its chunk has read and released those samples.)
  void AdvanceTo(MachineTime t) {
    if (!started_) return;
    const int64_t due = IndexAt(t) + 1;
    if (due < read_count_ && due - 1 <= kept_first_) return;
    CatchUpWith(due);
  }

 private:
  static constexpr int kReadChunkSamples = 512;
  void ReadUpTo(int64_t end_index, bool ahead = false);
  // A read up to `end_index` (exclusive, before the one sample ahead) that the samples due
  // ask for, whether or not a look ahead has already read them.
  void NoteRead(int64_t end_index) {
    natural_end_ = std::max(natural_end_, live_ ? end_index : end_index + 1);
  }
  void EraseReleased();
  void CatchUpWith(int64_t due);

  AudioInput* input_ = nullptr;
  bool started_ = false;
  bool finished_ = false;
  bool live_ = false;         // the input is a live capture device (asked once, at the start)
  int64_t real_samples_ = 0;  // the backend's samples, once it has ended
  MachineTime origin_ = 0;
  int rate_hz_ = 0;
  bool on_clock_ = false;  // started by StartOnClock, on a clock that could map ticks
  MachineTime clock_origin_ = 0;
  int64_t start_tick_ = 0;
  int64_t read_count_ = 0;   // samples read from the backend
  int64_t natural_end_ = 0;  // what read_count_ would be without look-aheads
  int64_t kept_first_ = 0;   // index of kept_[kept_offset_]
  // kept_[kept_offset_ ..] are samples kept_first_ .. read_count_ - 1; the released ones
  // before them are erased only once there are a read chunk of them (no move per release).
  std::vector<int16_t> kept_;
  std::size_t kept_offset_ = 0;
  std::vector<int16_t> scratch_;
};

inline int64_t Sb16InputStream::IndexAt(MachineTime t) const {
  if (t <= origin_) return -1;
  // Nearest sample boundary: a clock of the same rate that started at the same moment sees
  // sample k at its tick k + 1 even though both round their tick times to nanoseconds.
  int64_t scaled = 0;
  int64_t rounded = 0;
  if (!__builtin_mul_overflow(t - origin_, int64_t{rate_hz_}, &scaled) &&
      !__builtin_add_overflow(scaled, kNanosPerSecond / 2, &rounded)) {
    return rounded / kNanosPerSecond - 1;  // in 64 bits while the product fits
  }
  const Int128 wide = static_cast<Int128>(t - origin_) * rate_hz_;
  return static_cast<int64_t>((wide + kNanosPerSecond / 2) / kNanosPerSecond) - 1;
}

inline int16_t Sb16InputStream::SampleAt(int64_t index) {
  if (index < 0) return 0;
  if (index >= read_count_) ReadUpTo(index + 1);
  NoteRead(index + 1);
  if (index < kept_first_) index = kept_first_;
  return kept_[kept_offset_ + static_cast<std::size_t>(index - kept_first_)];
}

}  // namespace sonotrace::platform
