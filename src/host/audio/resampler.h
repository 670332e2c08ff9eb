// A streaming sample-rate converter (high quality, libsoxr) for mono signals, with the
// conversions to and from the card's 16-bit samples. Equal rates pass samples through
// untouched, so a signal already at the card's rate arrives bit for bit.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace sonotrace::host {

class Resampler {
 public:
  Resampler(double input_rate_hz, double output_rate_hz);
  ~Resampler();
  Resampler(Resampler&&) noexcept;
  Resampler& operator=(Resampler&&) noexcept;

  double input_rate_hz() const { return input_rate_hz_; }
  double output_rate_hz() const { return output_rate_hz_; }
  // Equal rates: Process appends its input unchanged and Flush adds nothing.
  bool passes_through() const { return !soxr_; }

  // Appends the output that `input` gives to `output`. The converter holds back a short
  // stretch of its latest input until more follows or Flush is called.
  void Process(std::span<const double> input, std::vector<double>& output);
  // The end of the input: appends what the converter still holds.
  void Flush(std::vector<double>& output);

 private:
  struct Soxr;
  double input_rate_hz_ = 0;
  double output_rate_hz_ = 0;
  std::unique_ptr<Soxr> soxr_;  // none when the rates are equal
};

// Full scale is +-1.0; values beyond it saturate. Rounds to nearest, so 16-bit samples
// survive a round trip exactly.
int16_t ToPcm16(double value);
// ToPcm16 of each value into `out` (at least as long), four at a time where the processor
// converts vectors (the same results, NaN and all).
void ToPcm16(std::span<const double> values, std::span<int16_t> out);
inline double FromPcm16(int16_t sample) { return sample / 32768.0; }

}  // namespace sonotrace::host
