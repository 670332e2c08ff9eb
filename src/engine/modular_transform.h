// A number-theoretic transform: the discrete Fourier transform of a sequence of integers
// modulo the prime p = 998244353 = 119 * 2^23 + 1, whose multiplicative group has elements
// of every order 2^k up to 2^23. A cyclic convolution by it is exact arithmetic modulo p, so
// any convolution of non-negative integers whose true values stay below p comes out exactly;
// there is no rounding to bound.
//
// Forward takes its input in natural order and leaves the spectrum in bit-reversed order,
// which InverseUnscaled takes back to natural order; products of two spectra are taken element
// by element, where the order does not matter. Values are kept in [0, p) throughout, so the
// scalar and the AVX2 path give the same numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sonotrace {

inline constexpr uint32_t kTransformModulus = 998'244'353;

class ModularTransform {
 public:
  // `size` a power of two from 16 to 2^23.
  explicit ModularTransform(std::size_t size);

  std::size_t size() const { return size_; }
  // In place; values in [0, p) in and out.
  void Forward(std::span<uint32_t> values) const;
  // The inverse of Forward without its factor 1 / size (folded into a factor of the product).
  void InverseUnscaled(std::span<uint32_t> values) const;
  // spectrum[i] = spectrum[i] * other[i] * factor mod p, the factor prepared by
  // ProductFactor (a constant that the element products then pay for once).
  void MultiplyInto(std::span<uint32_t> spectrum, std::span<const uint32_t> other) const;
  // out[i] = spectrum[i] * other[i] * factor mod p: MultiplyInto into another array (a copy
  // first would cost as much again: the arrays are too large for the cache lines to stay).
  void Multiply(std::span<const uint32_t> spectrum, std::span<const uint32_t> other,
                std::span<uint32_t> out) const;
  // Multiply then InverseUnscaled into `out`, the product taken in the inverse's first pass.
  void InverseOfProduct(std::span<const uint32_t> spectrum, std::span<const uint32_t> other,
                        std::span<uint32_t> out) const;
  // Turns a spectrum into the form MultiplyInto takes as `other`, with the factor
  // `1 / size` of the inverse folded in: MultiplyInto then InverseUnscaled give the cyclic
  // convolution itself.
  void PrepareFactor(std::span<uint32_t> spectrum) const;

  // Whether the AVX2 path runs (else the scalar one, which gives the same values).
  static bool UsesAvx2();
  // Tests and benchmarks: forces the scalar path (false) or the best one (true).
  static void SetAvx2Allowed(bool allowed);

 private:
  std::size_t size_ = 0;
  // Stage of half-length h (1, 2, 4, ..., size / 2) uses roots_[h + k], k < h: w^k for w a
  // primitive 2h-th root of unity, in Montgomery form; inverse_roots_ the same for w^-1.
  std::vector<uint32_t> roots_;
  std::vector<uint32_t> inverse_roots_;
};

}  // namespace sonotrace
