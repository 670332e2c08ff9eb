/*
 * Converts a mono stream between two rates by feeding libsoxr piece by piece, and turns doubles
 * into 16-bit samples. The constructor creates a converter only for unequal rates; its absence is
 * what makes Process copy and Flush do nothing. Process may be called many times, with Flush once
 * the input has ended. Both append to the caller's vector, and libsoxr's errors surface as
 * exceptions.
 */
#include "host/audio/resampler.h"

#include <soxr.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace sonotrace::host {

struct Resampler::Soxr {
  soxr_t handle = nullptr;
  ~Soxr() { soxr_delete(handle); }
};

namespace {
constexpr double kPcm16Scale = 32768.0;
// Output room per call beyond the rate ratio: the converter may release held samples.
constexpr std::size_t kOutputSlack = 64;
}  // namespace

Resampler::Resampler(double input_rate_hz, double output_rate_hz)
    : input_rate_hz_(input_rate_hz), output_rate_hz_(output_rate_hz) {
  // Written as a negated comparison so that NaN is refused along with zero and negative rates.
  if (!(input_rate_hz > 0) || !(output_rate_hz > 0)) {
    throw std::invalid_argument("resampler rates must be positive");
  }
  if (input_rate_hz == output_rate_hz) return;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_error_t error = nullptr;
  auto soxr = std::make_unique<Soxr>();
  soxr->handle = soxr_create(input_rate_hz, output_rate_hz, 1, &error, &io, &quality, nullptr);
  if (error != nullptr) throw std::runtime_error(std::string("libsoxr: ") + error);
  soxr_ = std::move(soxr);
}

// Defaulted here, not in the header, because destroying or moving the unique_ptr needs Soxr to be
// a complete type.
Resampler::~Resampler() = default;
Resampler::Resampler(Resampler&&) noexcept = default;
Resampler& Resampler::operator=(Resampler&&) noexcept = default;

// `input` must not point into `output`: growing the vector may move its storage while the input is
// still being read.
void Resampler::Process(std::span<const double> input, std::vector<double>& output) {
  if (!soxr_) {
    output.insert(output.end(), input.begin(), input.end());
    return;
  }
  const double ratio = output_rate_hz_ / input_rate_hz_;
  std::size_t consumed = 0;
  while (consumed < input.size()) {
    const std::size_t start = output.size();
    // Room for what the remaining input yields: 4096 samples from 48000 to 6144 Hz give
    // ceil(524.288) + 64 = 589. If the converter takes only part of the input, the next round
    // sizes the room again from the rest.
    const std::size_t room =
        static_cast<std::size_t>(std::ceil((input.size() - consumed) * ratio)) + kOutputSlack;
    output.resize(start + room);
    std::size_t in_done = 0;
    std::size_t out_done = 0;
    const soxr_error_t error =
        soxr_process(soxr_->handle, input.data() + consumed, input.size() - consumed, &in_done,
                     output.data() + start, room, &out_done);
    // Cut back to what was written before any throw, so the unused room never stays behind as zero
    // samples.
    output.resize(start + out_done);
    if (error != nullptr) throw std::runtime_error(std::string("libsoxr: ") + error);
    // Without progress on either side the loop would never end.
    if (in_done == 0 && out_done == 0) {
      throw std::runtime_error("libsoxr took no input and gave no output");
    }
    consumed += in_done;
  }
}

void Resampler::Flush(std::vector<double>& output) {
  if (!soxr_) return;
  constexpr std::size_t kFlushChunk = 1024;
  while (true) {
    const std::size_t start = output.size();
    output.resize(start + kFlushChunk);
    std::size_t out_done = 0;
    // A null input tells libsoxr that the signal is over; it then releases its held samples, chunk
    // by chunk, until a call gives none.
    const soxr_error_t error = soxr_process(soxr_->handle, nullptr, 0, nullptr,
                                            output.data() + start, kFlushChunk, &out_done);
    output.resize(start + out_done);
    if (error != nullptr) throw std::runtime_error(std::string("libsoxr: ") + error);
    if (out_done == 0) return;
  }
}

int16_t ToPcm16(double value) {
  const double scaled = std::nearbyint(value * kPcm16Scale);
  if (std::isnan(scaled)) return 0;  // a damaged float file must not reach the cast
  // Full scale is lopsided: -1.0 gives -32768 exactly, while 1.0 scales to 32768 and saturates at
  // 32767.
  return static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

void ToPcm16(std::span<const double> values, std::span<int16_t> out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Four at a time: clamped first (rounding after the clamp gives what clamping after it
  // gives, the bounds being integers), NaN made 0, then converted in the current rounding
  // mode, which is nearbyint's.
  const __m128d scale = _mm_set1_pd(kPcm16Scale);
  const __m128d low = _mm_set1_pd(-32768.0);
  const __m128d high = _mm_set1_pd(32767.0);
  const auto convert = [&](const double* at) {
    const __m128d scaled = _mm_mul_pd(_mm_loadu_pd(at), scale);
    const __m128d clamped = _mm_min_pd(_mm_max_pd(scaled, low), high);
    // The ordered compare of a value with itself is all zero bits for NaN, so the mask turns the
    // clamped bound into 0.
    return _mm_cvtpd_epi32(_mm_and_pd(clamped, _mm_cmpord_pd(scaled, scaled)));
  };
  for (; i + 4 <= values.size(); i += 4) {
    const __m128i words = _mm_unpacklo_epi64(convert(&values[i]), convert(&values[i + 2]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&out[i]), _mm_packs_epi32(words, words));
  }
#endif
  // Takes the values left after the groups of four (the last 2 of 10), or all of them without
  // SSE2.
  for (; i < values.size(); ++i) out[i] = ToPcm16(values[i]);
}

}  // namespace sonotrace::host
