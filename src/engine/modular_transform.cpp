// Both paths are the textbook radix-2 pair: a decimation in frequency forward (natural order
// in, bit-reversed out) and a decimation in time back, so no reordering pass is needed.
// Products use Montgomery's reduction with R = 2^32: for a, b < p the product a * b is below
// p * 2^32, q = (a * b mod 2^32) * p^-1 mod 2^32 makes a * b - q * p a multiple of 2^32, and
// (a * b - q * p) / 2^32 = high(a * b) - high(q * p) lies in (-p, p): one addition of p at
// most brings it to a * b / R mod p in [0, p). Sums and differences are brought back to
// [0, p) at once (p < 2^30, so nothing overflows 32 bits). Every value the two paths compute
// is therefore the same residue in the same range, element for element.
#include "engine/modular_transform.h"

#include <atomic>
#include <bit>
#include <cassert>

#include "engine/kernels/registry.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define SONOTRACE_TRANSFORM_AVX2 gnu::target("avx2")
#endif

namespace sonotrace {
namespace {

constexpr uint32_t kP = kTransformModulus;
constexpr uint32_t kGenerator = 3;  // a primitive root modulo p
constexpr int kTwoAdicity = 23;     // p - 1 = 119 * 2^23

constexpr uint32_t InverseModTwo32(uint32_t a) {
  uint32_t x = a;  // Newton's iteration doubles the correct low bits each time
  for (int i = 0; i < 5; ++i) x *= 2 - a * x;
  return x;
}
constexpr uint32_t kPInverse = InverseModTwo32(kP);  // p^-1 mod 2^32
static_assert(kP * kPInverse == 1);

constexpr uint32_t PowMod(uint64_t base, uint64_t exponent) {
  uint64_t result = 1;
  base %= kP;
  while (exponent > 0) {
    if (exponent & 1) result = result * base % kP;
    base = base * base % kP;
    exponent >>= 1;
  }
  return static_cast<uint32_t>(result);
}
// x * 2^32 mod p: the Montgomery form of x.
constexpr uint32_t ToMontgomery(uint32_t x) {
  return static_cast<uint32_t>((static_cast<uint64_t>(x) << 32) % kP);
}

inline uint32_t AddMod(uint32_t a, uint32_t b) {
  const uint32_t s = a + b;
  return s >= kP ? s - kP : s;
}
inline uint32_t SubMod(uint32_t a, uint32_t b) { return a >= b ? a - b : a + kP - b; }
inline uint32_t MulMont(uint32_t a, uint32_t b) {
  const uint64_t t = static_cast<uint64_t>(a) * b;
  const uint32_t q = static_cast<uint32_t>(t) * kPInverse;
  const uint64_t qp = static_cast<uint64_t>(q) * kP;
  const int64_t r = static_cast<int64_t>(t >> 32) - static_cast<int64_t>(qp >> 32);
  return static_cast<uint32_t>(r < 0 ? r + kP : r);
}

std::atomic<bool> avx2_allowed{true};

void ForwardScalar(std::span<uint32_t> a, const std::vector<uint32_t>& roots, std::size_t h_low,
                   std::size_t h_high) {
  const std::size_t n = a.size();
  for (std::size_t h = h_high; h >= h_low && h >= 1; h >>= 1) {
    for (std::size_t j = 0; j < n; j += 2 * h) {
      for (std::size_t k = 0; k < h; ++k) {
        const uint32_t u = a[j + k];
        const uint32_t v = a[j + k + h];
        a[j + k] = AddMod(u, v);
        a[j + k + h] = MulMont(SubMod(u, v), roots[h + k]);
      }
    }
  }
}

void InverseScalar(std::span<uint32_t> a, const std::vector<uint32_t>& roots, std::size_t h_low,
                   std::size_t h_high) {
  const std::size_t n = a.size();
  for (std::size_t h = h_low; h <= h_high; h <<= 1) {
    for (std::size_t j = 0; j < n; j += 2 * h) {
      for (std::size_t k = 0; k < h; ++k) {
        const uint32_t u = a[j + k];
        const uint32_t v = MulMont(a[j + k + h], roots[h + k]);
        a[j + k] = AddMod(u, v);
        a[j + k + h] = SubMod(u, v);
      }
    }
  }
}

#if defined(__x86_64__)

struct Avx2Constants {
  __m256i p;
  __m256i p_inverse;
};

[[SONOTRACE_TRANSFORM_AVX2]] inline Avx2Constants MakeConstants() {
  return {_mm256_set1_epi32(static_cast<int>(kP)), _mm256_set1_epi32(static_cast<int>(kPInverse))};
}

[[SONOTRACE_TRANSFORM_AVX2]] inline __m256i AddModV(__m256i a, __m256i b, const Avx2Constants& c) {
  const __m256i s = _mm256_add_epi32(a, b);
  return _mm256_min_epu32(s, _mm256_sub_epi32(s, c.p));  // s - p wraps above s when s < p
}
[[SONOTRACE_TRANSFORM_AVX2]] inline __m256i SubModV(__m256i a, __m256i b, const Avx2Constants& c) {
  const __m256i d = _mm256_sub_epi32(a, b);
  return _mm256_min_epu32(d, _mm256_add_epi32(d, c.p));  // d wrapped when a < b; d + p not
}
// The scalar MulMont in eight lanes: even lanes through one VPMULUDQ chain, odd lanes
// (moved down by 32 bits) through another, the high halves blended back.
[[SONOTRACE_TRANSFORM_AVX2]] inline __m256i MulMontV(__m256i a, __m256i b, const Avx2Constants& c) {
  const __m256i t_even = _mm256_mul_epu32(a, b);
  const __m256i t_odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
  const __m256i qp_even = _mm256_mul_epu32(_mm256_mul_epu32(t_even, c.p_inverse), c.p);
  const __m256i qp_odd = _mm256_mul_epu32(_mm256_mul_epu32(t_odd, c.p_inverse), c.p);
  const __m256i t_high = _mm256_blend_epi32(_mm256_srli_epi64(t_even, 32), t_odd, 0xAA);
  const __m256i qp_high = _mm256_blend_epi32(_mm256_srli_epi64(qp_even, 32), qp_odd, 0xAA);
  const __m256i r = _mm256_sub_epi32(t_high, qp_high);
  return _mm256_min_epu32(r, _mm256_add_epi32(r, c.p));
}

[[SONOTRACE_TRANSFORM_AVX2]] inline __m256i Load(const uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
[[SONOTRACE_TRANSFORM_AVX2]] inline void Store(uint32_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// The roots of the stage of half-length h (4 or 2) for the paired in-vector passes: roots[h ..
// 2h) repeated across the eight lanes, since each lane of the gathered vectors is the upper
// element of a pair at place lane mod h.
[[SONOTRACE_TRANSFORM_AVX2]] inline __m256i TwiddlesTwice(const std::vector<uint32_t>& roots,
                                                          std::size_t h) {
  alignas(32) uint32_t lanes[8];
  for (std::size_t lane = 0; lane < 8; ++lane) lanes[lane] = roots[h + lane % h];
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
}

// The stage of half-length 1 within one vector: each even lane with the odd lane after it.
// Its root is 1, so it has no product.
[[SONOTRACE_TRANSFORM_AVX2]] inline __m256i ForwardNeighbours(__m256i x, const Avx2Constants& c) {
  const __m256i y = _mm256_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1));
  const __m256i sums = AddModV(x, y, c);         // valid in the even lanes: u + v
  const __m256i differences = SubModV(y, x, c);  // valid in the odd lanes: u - v
  return _mm256_blend_epi32(sums, differences, 0xAA);
}
// The inverse's stage of half-length 1 is the same butterfly (u + v, u - v).
[[SONOTRACE_TRANSFORM_AVX2]] inline __m256i InverseNeighbours(__m256i x, const Avx2Constants& c) {
  return ForwardNeighbours(x, c);
}

// Two radix-2 stages of half-lengths h and h / 2 in one pass over the data (the same
// butterflies in the same order per element, so the same values; half the memory traffic).
[[SONOTRACE_TRANSFORM_AVX2]] inline void ForwardTwoStages(uint32_t* a, std::size_t n, std::size_t h,
                                                          const std::vector<uint32_t>& roots,
                                                          const Avx2Constants& c) {
  const std::size_t q = h / 2;
  for (std::size_t j = 0; j < n; j += 2 * h) {
    for (std::size_t k = 0; k < q; k += 8) {
      uint32_t* p = a + j + k;
      const __m256i x0 = Load(p);
      const __m256i x1 = Load(p + q);
      const __m256i x2 = Load(p + h);
      const __m256i x3 = Load(p + h + q);
      // Stage h: (x0, x2) with root h + k, (x1, x3) with root h + q + k.
      const __m256i y0 = AddModV(x0, x2, c);
      const __m256i y2 = MulMontV(SubModV(x0, x2, c), Load(roots.data() + h + k), c);
      const __m256i y1 = AddModV(x1, x3, c);
      const __m256i y3 = MulMontV(SubModV(x1, x3, c), Load(roots.data() + h + q + k), c);
      // Stage h / 2: (y0, y1) and (y2, y3), both with root q + k.
      const __m256i w = Load(roots.data() + q + k);
      Store(p, AddModV(y0, y1, c));
      Store(p + q, MulMontV(SubModV(y0, y1, c), w, c));
      Store(p + h, AddModV(y2, y3, c));
      Store(p + h + q, MulMontV(SubModV(y2, y3, c), w, c));
    }
  }
}

[[SONOTRACE_TRANSFORM_AVX2]] inline void InverseTwoStages(uint32_t* a, std::size_t n, std::size_t h,
                                                          const std::vector<uint32_t>& roots,
                                                          const Avx2Constants& c) {
  const std::size_t q = h / 2;
  for (std::size_t j = 0; j < n; j += 2 * h) {
    for (std::size_t k = 0; k < q; k += 8) {
      uint32_t* p = a + j + k;
      const __m256i w = Load(roots.data() + q + k);
      const __m256i x0 = Load(p);
      const __m256i x1 = MulMontV(Load(p + q), w, c);
      const __m256i x2 = Load(p + h);
      const __m256i x3 = MulMontV(Load(p + h + q), w, c);
      // Stage h / 2: (x0, x1) and (x2, x3).
      const __m256i y0 = AddModV(x0, x1, c);
      const __m256i y1 = SubModV(x0, x1, c);
      const __m256i y2 = MulMontV(AddModV(x2, x3, c), Load(roots.data() + h + k), c);
      const __m256i y3 = MulMontV(SubModV(x2, x3, c), Load(roots.data() + h + q + k), c);
      // Stage h: (y0, y2) and (y1, y3), the second of each already multiplied.
      Store(p, AddModV(y0, y2, c));
      Store(p + h, SubModV(y0, y2, c));
      Store(p + q, AddModV(y1, y3, c));
      Store(p + h + q, SubModV(y1, y3, c));
    }
  }
}

[[SONOTRACE_TRANSFORM_AVX2]] void ForwardAvx2(std::span<uint32_t> values,
                                              const std::vector<uint32_t>& roots) {
  const Avx2Constants c = MakeConstants();
  uint32_t* a = values.data();
  const std::size_t n = values.size();
  std::size_t h = n / 2;
  for (; h >= 16; h >>= 2) ForwardTwoStages(a, n, h, roots, c);
  for (; h >= 8; h >>= 1) {
    for (std::size_t j = 0; j < n; j += 2 * h) {
      for (std::size_t k = 0; k < h; k += 8) {
        const __m256i u = Load(a + j + k);
        const __m256i v = Load(a + j + k + h);
        Store(a + j + k, AddModV(u, v, c));
        Store(a + j + k + h, MulMontV(SubModV(u, v, c), Load(roots.data() + h + k), c));
      }
    }
  }
  // The stages of half-length 4 and 2 on two vectors at once: their pairs gathered into two
  // vectors of partners, so that one product serves sixteen elements.
  const __m256i w4 = TwiddlesTwice(roots, 4);
  const __m256i w2 = TwiddlesTwice(roots, 2);
  for (std::size_t j = 0; j < n; j += 16) {
    __m256i x = Load(a + j);
    __m256i y = Load(a + j + 8);
    __m256i u = _mm256_permute2x128_si256(x, y, 0x20);  // lanes 0..3 of each
    __m256i v = _mm256_permute2x128_si256(x, y, 0x31);  // lanes 4..7 of each
    __m256i s = AddModV(u, v, c);
    __m256i d = MulMontV(SubModV(u, v, c), w4, c);
    x = _mm256_permute2x128_si256(s, d, 0x20);
    y = _mm256_permute2x128_si256(s, d, 0x31);
    u = _mm256_unpacklo_epi64(x, y);  // lanes 0, 1 of each half of each
    v = _mm256_unpackhi_epi64(x, y);  // lanes 2, 3
    s = AddModV(u, v, c);
    d = MulMontV(SubModV(u, v, c), w2, c);
    x = _mm256_unpacklo_epi64(s, d);
    y = _mm256_unpackhi_epi64(s, d);
    Store(a + j, ForwardNeighbours(x, c));
    Store(a + j + 8, ForwardNeighbours(y, c));
  }
}

// With `factors`, the element products values[i] * factors[i] / R go into the first pass
// (the product of two spectra and its inverse in one go); `values` then holds the spectrum
// and `out` receives the result.
[[SONOTRACE_TRANSFORM_AVX2]] void InverseAvx2(const uint32_t* values, const uint32_t* factors,
                                              std::span<uint32_t> out,
                                              const std::vector<uint32_t>& roots) {
  const Avx2Constants c = MakeConstants();
  uint32_t* a = out.data();
  const std::size_t n = out.size();
  const __m256i w4 = TwiddlesTwice(roots, 4);
  const __m256i w2 = TwiddlesTwice(roots, 2);
  for (std::size_t j = 0; j < n; j += 16) {
    __m256i x = Load(values + j);
    __m256i y = Load(values + j + 8);
    if (factors != nullptr) {
      x = MulMontV(x, Load(factors + j), c);
      y = MulMontV(y, Load(factors + j + 8), c);
    }
    x = InverseNeighbours(x, c);
    y = InverseNeighbours(y, c);
    __m256i u = _mm256_unpacklo_epi64(x, y);
    __m256i v = MulMontV(_mm256_unpackhi_epi64(x, y), w2, c);
    __m256i s = AddModV(u, v, c);
    __m256i d = SubModV(u, v, c);
    x = _mm256_unpacklo_epi64(s, d);
    y = _mm256_unpackhi_epi64(s, d);
    u = _mm256_permute2x128_si256(x, y, 0x20);
    v = MulMontV(_mm256_permute2x128_si256(x, y, 0x31), w4, c);
    s = AddModV(u, v, c);
    d = SubModV(u, v, c);
    Store(a + j, _mm256_permute2x128_si256(s, d, 0x20));
    Store(a + j + 8, _mm256_permute2x128_si256(s, d, 0x31));
  }
  // The stages of half-length 8 .. n / 2 upwards: single ones until an even number of them
  // is left, then two at a time (the forward pass's pairs, mirrored).
  std::size_t stages = 0;
  for (std::size_t h = 8; h < n; h <<= 1) ++stages;
  std::size_t h = 8;
  for (; stages % 2 != 0; --stages, h <<= 1) {
    for (std::size_t j = 0; j < n; j += 2 * h) {
      for (std::size_t k = 0; k < h; k += 8) {
        const __m256i u = Load(a + j + k);
        const __m256i v = MulMontV(Load(a + j + k + h), Load(roots.data() + h + k), c);
        Store(a + j + k, AddModV(u, v, c));
        Store(a + j + k + h, SubModV(u, v, c));
      }
    }
  }
  for (; stages > 0; stages -= 2, h <<= 2) InverseTwoStages(a, n, 2 * h, roots, c);
}

[[SONOTRACE_TRANSFORM_AVX2]] void MultiplyAvx2(std::span<const uint32_t> spectrum,
                                               std::span<const uint32_t> other,
                                               std::span<uint32_t> out) {
  const Avx2Constants c = MakeConstants();
  for (std::size_t i = 0; i < spectrum.size(); i += 8) {
    Store(out.data() + i, MulMontV(Load(spectrum.data() + i), Load(other.data() + i), c));
  }
}

#endif

bool RunAvx2() {
#if defined(__x86_64__)
  return avx2_allowed.load(std::memory_order_relaxed) &&
         (kernels::DetectedCpuFeatures() & kernels::kCpuAvx2) != 0;
#else
  return false;
#endif
}

}  // namespace

ModularTransform::ModularTransform(std::size_t size) : size_(size) {
  assert(std::has_single_bit(size) && size >= 16 && size <= (std::size_t{1} << kTwoAdicity));
  roots_.assign(size, 0);
  inverse_roots_.assign(size, 0);
  for (std::size_t h = 1; h < size; h <<= 1) {
    const uint32_t w = PowMod(kGenerator, (kP - 1) / (2 * h));
    const uint32_t w_inverse = PowMod(w, kP - 2);
    uint64_t power = 1;
    uint64_t inverse_power = 1;
    for (std::size_t k = 0; k < h; ++k) {
      roots_[h + k] = ToMontgomery(static_cast<uint32_t>(power));
      inverse_roots_[h + k] = ToMontgomery(static_cast<uint32_t>(inverse_power));
      power = power * w % kP;
      inverse_power = inverse_power * w_inverse % kP;
    }
  }
}

void ModularTransform::Forward(std::span<uint32_t> values) const {
  assert(values.size() == size_);
#if defined(__x86_64__)
  if (RunAvx2()) return ForwardAvx2(values, roots_);
#endif
  ForwardScalar(values, roots_, 1, size_ / 2);
}

void ModularTransform::InverseUnscaled(std::span<uint32_t> values) const {
  assert(values.size() == size_);
#if defined(__x86_64__)
  if (RunAvx2()) return InverseAvx2(values.data(), nullptr, values, inverse_roots_);
#endif
  InverseScalar(values, inverse_roots_, 1, size_ / 2);
}

void ModularTransform::InverseOfProduct(std::span<const uint32_t> spectrum,
                                        std::span<const uint32_t> other,
                                        std::span<uint32_t> out) const {
  assert(spectrum.size() == size_ && other.size() == size_ && out.size() == size_);
#if defined(__x86_64__)
  if (RunAvx2()) return InverseAvx2(spectrum.data(), other.data(), out, inverse_roots_);
#endif
  Multiply(spectrum, other, out);
  InverseScalar(out, inverse_roots_, 1, size_ / 2);
}

void ModularTransform::MultiplyInto(std::span<uint32_t> spectrum,
                                    std::span<const uint32_t> other) const {
  Multiply(spectrum, other, spectrum);
}

void ModularTransform::Multiply(std::span<const uint32_t> spectrum, std::span<const uint32_t> other,
                                std::span<uint32_t> out) const {
  assert(spectrum.size() == size_ && other.size() == size_ && out.size() == size_);
#if defined(__x86_64__)
  if (RunAvx2()) return MultiplyAvx2(spectrum, other, out);
#endif
  for (std::size_t i = 0; i < size_; ++i) out[i] = MulMont(spectrum[i], other[i]);
}

void ModularTransform::PrepareFactor(std::span<uint32_t> spectrum) const {
  // MultiplyInto divides by R, the inverse leaves a factor `size`: the prepared value is
  // x * R / size, made by a Montgomery product with R^2 / size.
  const uint32_t size_inverse = PowMod(size_, kP - 2);
  const auto factor =
      static_cast<uint32_t>(static_cast<uint64_t>(ToMontgomery(ToMontgomery(size_inverse))) % kP);
  for (uint32_t& x : spectrum) x = MulMont(x, factor);
}

bool ModularTransform::UsesAvx2() { return RunAvx2(); }

void ModularTransform::SetAvx2Allowed(bool allowed) {
  avx2_allowed.store(allowed, std::memory_order_relaxed);
}

}  // namespace sonotrace
