#include "host/audio_file_input.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

namespace sonotrace::host {
namespace {
constexpr sf_count_t kFramesPerRead = 4096;

constexpr char kPipeHint[] =
    "from a pipe only WAV, RF64, W64, AU, AIFF, Ogg and MPEG streams can be read: give the "
    "recording as a file, or convert the stream to WAV";

// A pipe, FIFO or device: read once, front to back, with no seeking.
bool IsStream(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// The formats libsndfile decodes from a stream exactly as from a file. Others fail to open
// (FLAC, VOC) or, worse, open and give a few samples only (CAF).
bool StreamsWell(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_W64:
    case SF_FORMAT_AU:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_OGG:
    case SF_FORMAT_MPEG:
      return true;
    default:
      return false;
  }
}

std::string FormatName(int format) {
  SF_FORMAT_INFO info{};
  info.format = format & SF_FORMAT_TYPEMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof(info)) != 0 || !info.name) {
    return "this format";
  }
  return info.name;
}
}  // namespace

std::unique_ptr<AudioFileInput> AudioFileInput::Open(const std::string& path, std::string* error) {
  SF_INFO info{};
  const bool stream = IsStream(path);
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    if (error != nullptr)
      *error = path + ": " + sf_strerror(nullptr) + (stream ? std::string("; ") + kPipeHint : "");
    return nullptr;
  }
  if (stream && !StreamsWell(info.format)) {
    sf_close(file);
    if (error != nullptr)
      *error = path + ": " + FormatName(info.format) + " cannot be read from a pipe; " + kPipeHint;
    return nullptr;
  }
  if (info.channels < 1 || info.samplerate < 1) {
    sf_close(file);
    if (error != nullptr) *error = path + ": no audio channels";
    return nullptr;
  }
  if (info.samplerate < kMinFileRateHz) {
    // A damaged or hostile header: at 1 Hz every frame would become thousands of samples,
    // and the resampler's tail alone megabytes.
    sf_close(file);
    if (error != nullptr) {
      *error = path + ": a sample rate of " + std::to_string(info.samplerate) +
               " Hz is no audio (at least " + std::to_string(kMinFileRateHz) + " Hz)";
    }
    return nullptr;
  }
  return std::unique_ptr<AudioFileInput>(
      new AudioFileInput(file, info.samplerate, info.channels, info.frames));
}

AudioFileInput::AudioFileInput(SNDFILE* file, int rate_hz, int channels, int64_t frames)
    : file_(file), file_rate_hz_(rate_hz), channels_(channels), frames_(frames) {
  interleaved_.resize(static_cast<std::size_t>(kFramesPerRead * channels_));
  mono_.resize(static_cast<std::size_t>(kFramesPerRead));
}

AudioFileInput::~AudioFileInput() { sf_close(file_); }

void AudioFileInput::Start(int rate_hz) { resampler_.emplace(file_rate_hz_, rate_hz); }

void AudioFileInput::Refill() {
  pending_.clear();
  pending_read_ = 0;
  // A stream's header may be followed by other chunks that a decoder without seeking would
  // take for samples: no more frames are read than the header announced.
  sf_count_t want = kFramesPerRead;
  if (frames_ > 0 && frames_ < SF_COUNT_MAX)
    want = std::min<sf_count_t>(want, frames_ - frames_done_);
  const sf_count_t got = want > 0 ? sf_readf_double(file_, interleaved_.data(), want) : 0;
  if (got > 0) frames_done_ += got;
  if (got > 0) {
    for (sf_count_t f = 0; f < got; ++f) {
      double sum = 0;
      for (int c = 0; c < channels_; ++c) sum += interleaved_[f * channels_ + c];
      mono_[f] = sum / channels_;
    }
    resampler_->Process(std::span<const double>(mono_.data(), static_cast<std::size_t>(got)),
                        pending_);
  }
  if (got < want || want < kFramesPerRead) {
    resampler_->Flush(pending_);
    flushed_ = true;
  }
}

std::size_t AudioFileInput::Read(std::span<int16_t> out) {
  // The card always starts a source before reading it; a stray read runs at the file's rate.
  if (!resampler_) Start(file_rate_hz_);
  std::size_t given = 0;
  while (given < out.size()) {
    if (pending_read_ == pending_.size()) {
      if (flushed_) break;
      Refill();
      continue;
    }
    const std::size_t n = std::min(out.size() - given, pending_.size() - pending_read_);
    for (std::size_t i = 0; i < n; ++i) out[given + i] = ToPcm16(pending_[pending_read_ + i]);
    given += n;
    pending_read_ += n;
  }
  return given;
}

bool AudioFileInput::Finished() const { return flushed_ && pending_read_ == pending_.size(); }

}  // namespace sonotrace::host
