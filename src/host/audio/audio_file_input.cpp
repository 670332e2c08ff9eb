#include "host/audio/audio_file_input.h"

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

// Whether libsndfile's 16-bit read holds each sample whole: its double read is then that
// short / 32768, and ToPcm16 of it the short itself. libsndfile moves integer samples
// between sizes keeping the most significant bit in place, and normalises doubles by the
// format's full scale (2^15 for 16 bits, 2^7 for 8): an 8-bit s becomes s * 256 as a short
// and s / 128 as a double. Wider formats lose bits in the short (the double read rounds
// them), float formats scale by another full scale; they keep the double read. Only
// containers that store exactly the subtype's bits qualify: a MIDI sample dump's "16-bit"
// words hold 21.
bool ShortReadIsExact(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_W64:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_AU:
    case SF_FORMAT_CAF:
    case SF_FORMAT_FLAC:
      break;
    default:
      return false;
  }
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return true;
    default:
      return false;
  }
}

inline double AsDouble(double sample) { return sample; }
inline double AsDouble(int16_t sample) { return FromPcm16(sample); }

// The mean of each frame's channels, summed in channel order as the general loop does.
template <int kChannels, typename Sample>
void MixToMono(const Sample* interleaved, sf_count_t frames, int channels, double* mono) {
  const int n = kChannels > 0 ? kChannels : channels;
  for (sf_count_t f = 0; f < frames; ++f) {
    double sum = 0;
    for (int c = 0; c < n; ++c) sum += AsDouble(interleaved[f * n + c]);
    mono[f] = sum / n;
  }
}

template <typename Sample>
void MixToMono(const Sample* interleaved, sf_count_t frames, int channels, double* mono) {
  switch (channels) {
    case 1:
      MixToMono<1>(interleaved, frames, channels, mono);
      break;
    case 2:
      MixToMono<2>(interleaved, frames, channels, mono);
      break;
    default:
      MixToMono<0>(interleaved, frames, channels, mono);
      break;
  }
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
  return std::unique_ptr<AudioFileInput>(new AudioFileInput(
      file, info.samplerate, info.channels, info.frames, ShortReadIsExact(info.format)));
}

AudioFileInput::AudioFileInput(SNDFILE* file, int rate_hz, int channels, int64_t frames,
                               bool shorts_exact)
    : file_(file),
      file_rate_hz_(rate_hz),
      channels_(channels),
      frames_(frames),
      shorts_exact_(shorts_exact) {}

AudioFileInput::~AudioFileInput() { sf_close(file_); }

void AudioFileInput::Start(int rate_hz) {
  resampler_.emplace(file_rate_hz_, rate_hz);
  direct_ = shorts_exact_ && channels_ == 1 && resampler_->passes_through();
}

int64_t AudioFileInput::FramesToRead() const {
  // A stream's header may be followed by other chunks that a decoder without seeking would
  // take for samples: no more frames are read than the header announced.
  if (frames_ > 0 && frames_ < SF_COUNT_MAX)
    return std::min<int64_t>(kFramesPerRead, frames_ - frames_done_);
  return kFramesPerRead;
}

void AudioFileInput::Refill() {
  pending_read_ = 0;
  const sf_count_t want = FramesToRead();
  sf_count_t got = 0;
  if (direct_) {
    // libsndfile reads the samples straight into the buffer the card's reads copy from.
    pending_.resize(static_cast<std::size_t>(kFramesPerRead));
    if (want > 0) got = std::max<sf_count_t>(0, sf_readf_short(file_, pending_.data(), want));
    pending_.resize(static_cast<std::size_t>(got));
  } else {
    mono_.resize(static_cast<std::size_t>(kFramesPerRead));
    if (want > 0 && shorts_exact_) {
      // The double read's values (short / 32768), made in the same pass as the mean.
      shorts_.resize(static_cast<std::size_t>(kFramesPerRead * channels_));
      got = sf_readf_short(file_, shorts_.data(), want);
      MixToMono(shorts_.data(), got, channels_, mono_.data());
    } else if (want > 0 && channels_ == 1) {
      // One channel is its own mean: 0 + x would differ from x only in a zero's sign, which
      // no 16-bit sample keeps.
      got = sf_readf_double(file_, mono_.data(), want);
    } else if (want > 0) {
      interleaved_.resize(static_cast<std::size_t>(kFramesPerRead * channels_));
      got = sf_readf_double(file_, interleaved_.data(), want);
      MixToMono(interleaved_.data(), got, channels_, mono_.data());
    }
    got = std::max<sf_count_t>(0, got);
  }
  frames_done_ += got;
  const bool ended = got < want || want < kFramesPerRead;
  if (direct_) {
    flushed_ = ended;
    return;
  }
  std::span<const double> card(mono_.data(), static_cast<std::size_t>(got));
  if (!resampler_->passes_through()) {
    resampled_.clear();
    resampler_->Process(card, resampled_);
    if (ended) resampler_->Flush(resampled_);
    card = resampled_;
  }
  flushed_ = ended;
  pending_.resize(card.size());
  ToPcm16(card, pending_);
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
    std::copy_n(pending_.data() + pending_read_, n, out.data() + given);
    given += n;
    pending_read_ += n;
  }
  return given;
}

bool AudioFileInput::Finished() const { return flushed_ && pending_read_ == pending_.size(); }

}  // namespace sonotrace::host
