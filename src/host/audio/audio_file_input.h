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

#include "host/audio/resampler.h"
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
  // Card samples held for the next reads.
  std::size_t buffered_samples() const { return pending_.size() - pending_read_; }
  // The file's samples are taken as 16-bit integers, with no resampling or conversion:
  // a mono file at the rate the card started it, in an integer format of at most 16 bits.
  bool reads_samples_directly() const { return direct_; }

 private:
  AudioFileInput(SNDFILE* file, int rate_hz, int channels, int64_t frames, bool shorts_exact);
  // Reads the next stretch of the file into pending_, through the resampler unless direct_.
  void Refill();
  // The frames the next read of the file may take: never more than the header announced.
  int64_t FramesToRead() const;

  SNDFILE* file_ = nullptr;
  int file_rate_hz_ = 0;
  int channels_ = 0;
  int64_t frames_ = 0;
  int64_t frames_done_ = 0;  // frames read from the file so far
  // libsndfile's 16-bit read of this file holds every sample whole: its double read is the
  // short / 32768 (integer formats of 16 bits or fewer).
  bool shorts_exact_ = false;
  bool direct_ = false;
  std::optional<Resampler> resampler_;
  std::vector<int16_t> shorts_;      // frames read as 16-bit samples, to be mixed
  std::vector<double> interleaved_;  // a multi-channel file's frames
  std::vector<double> mono_;
  std::vector<double> resampled_;
  std::vector<int16_t> pending_;  // card samples, not all read yet
  std::size_t pending_read_ = 0;
  bool flushed_ = false;  // the file has ended and the resampler is drained
};

}  // namespace sonotrace::host
