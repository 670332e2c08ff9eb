// An audio file as the signal on a card input: any format libsndfile reads, mixed to mono
// (the mean of its channels) and converted to the card's rate with the high-quality
// resampler. The signal starts when the card starts it and ends with the file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/resampler.h"
#include "platform/audio_io.h"

typedef struct sf_private_tag SNDFILE;  // libsndfile's handle, kept out of this header

namespace sonotrace::host {

class AudioFileInput final : public platform::AudioInput {
 public:
  // Lower rates are refused: no audio is recorded so, and a damaged header that claims one
  // would make every frame thousands of card samples.
  static constexpr int kMinFileRateHz = 1000;
  // Nothing, with the reason in `error`, when the file cannot be read as audio. A pipe or
  // FIFO is refused, with that said, in formats that cannot be decoded from a stream.
  static std::unique_ptr<AudioFileInput> Open(const std::string& path, std::string* error);
  ~AudioFileInput() override;
  AudioFileInput(const AudioFileInput&) = delete;
  AudioFileInput& operator=(const AudioFileInput&) = delete;

  void Start(int rate_hz) override;
  std::size_t Read(std::span<int16_t> out) override;
  bool Finished() const override;

  int file_rate_hz() const { return file_rate_hz_; }
  int file_channels() const { return channels_; }
  int64_t file_frames() const { return frames_; }
  // Resampled samples held for the next reads.
  std::size_t buffered_samples() const { return pending_.size() - pending_read_; }

 private:
  AudioFileInput(SNDFILE* file, int rate_hz, int channels, int64_t frames);
  // Reads the next stretch of the file through the resampler into pending_.
  void Refill();

  SNDFILE* file_ = nullptr;
  int file_rate_hz_ = 0;
  int channels_ = 0;
  int64_t frames_ = 0;
  int64_t frames_done_ = 0;  // frames read from the file so far
  std::optional<Resampler> resampler_;
  std::vector<double> interleaved_;
  std::vector<double> mono_;
  std::vector<double> pending_;  // resampled, not yet read
  std::size_t pending_read_ = 0;
  bool flushed_ = false;  // the file has ended and the resampler is drained
};

}  // namespace sonotrace::host
