/*
 * Holds the table of kernel variants, finds out what the processor can do and picks the variant a
 * run uses. Detection yields a bit set computed on first use and kept; a variant is usable when
 * its required bits all lie in that set. Choosing tries the forced name first and then walks the
 * table from the top, so table order is the preference. The modular transform reads the same bit
 * set directly, so forcing a variant does not alter what it sees.
 */
#include "engine/kernels/registry.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/kernels/image_set_variants.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#elif defined(__aarch64__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace sonotrace::kernels {
namespace {

#ifdef SONOTRACE_NULL_KERNEL
// Measurement builds only: counts nothing, so that a whole run shows what everything
// around the kernel costs. Only the window's move is made, so the run's data flow stays.
void RunNullKernel(int patterns, WorkAreaSpan work_area, const BitCountTable& /*table*/,
                   SlotStatsBlock& stats) {
  for (int p = 0; p < KernelPatterns(patterns); ++p) StartStats(stats[p]);
  // The two ranges overlap, hence memmove; clearing the head first would wipe the lowest bytes
  // that have to move up. This leaves the same state as FinishMoves.
  std::memmove(work_area.data() + kHeadBytes, work_area.data(), kWindowBytes);
  std::memset(work_area.data(), 0, kHeadBytes);
}
void CountNullImageSet(SignWindowSpan sign_window, const ImageSet& set, CountKind /*kind*/,
                       std::span<SlotStats> stats) {
  // The smaller of the two counts, so that a short `stats` is not overrun.
  const std::size_t images = set.count() < stats.size() ? set.count() : stats.size();
  for (std::size_t i = 0; i < images; ++i) StartStats(stats[i]);
  std::memmove(sign_window.data() + kHeadBytes, sign_window.data(), kWindowBytes);
  std::memset(sign_window.data(), 0, kHeadBytes);
}
constexpr std::size_t kNullKernels = 1;
#else
constexpr std::size_t kNullKernels = 0;
#endif

// clang-format off
#if defined(__x86_64__) || defined(__i386__)
constexpr std::size_t kProcessorKernels = 3;
#elif defined(__aarch64__)
constexpr std::size_t kProcessorKernels = 1;
#else
constexpr std::size_t kProcessorKernels = 0;
#endif
// The size must equal the number of rows, 2 + 3 + 0 = 5 on x86 in a normal build: a surplus
// element would have null functions and, requiring no features, would pass IsSupported.
constexpr std::array<KernelVariant, 2 + kProcessorKernels + kNullKernels> kVariants = {{
#if defined(__x86_64__) || defined(__i386__)
    {"avx512",    kCpuAvx512, RunAvx512Kernel,    CountImageSetAvx512},
    {"avx2",      kCpuAvx2,   RunAvx2Kernel,      CountImageSetAvx2},
    {"popcnt",    kCpuPopcnt, RunPopcntKernel,    CountImageSetPopcnt},
#elif defined(__aarch64__)
    {"neon",      kCpuNeon,   RunNeonKernel,      CountImageSetNeon},
#endif
    {"portable",  0,          RunPortableKernel,  CountImageSetPortable},
#ifdef SONOTRACE_NULL_KERNEL
    {"none",      0,          RunNullKernel,      CountNullImageSet},  // after portable: only ever forced
#endif
    {"reference", 0,          RunReferenceKernel, CountImageSetReference},
}};
// clang-format on

#if defined(__x86_64__) || defined(__i386__)
// The processor has the instructions (CPUID) and the operating system saves the registers
// they use on a task switch (XCR0): opmask, the upper halves of zmm0..15 and zmm16..31, as
// well as the SSE and AVX state.
bool HasAvx512Kernel() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  constexpr unsigned kOsXsave = 1u << 27;
  // XGETBV faults unless this bit is set, and the next CPUID call overwrites ecx, so the test has
  // to come here.
  if ((ecx & kOsXsave) == 0) return false;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  constexpr unsigned kAvx512F = 1u << 16, kAvx512Bw = 1u << 30, kVpopcntdq = 1u << 14;
  if ((ebx & kAvx512F) == 0 || (ebx & kAvx512Bw) == 0 || (ecx & kVpopcntdq) == 0) return false;
  unsigned xcr0_low = 0, xcr0_high = 0;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  constexpr unsigned kSseAvxAndAvx512State = 0x06 | 0xE0;
  // Every bit of the mask is needed: with only SSE and AVX enabled the masked value is 0x06, not
  // 0xE6, and the kernel is refused.
  return (xcr0_low & kSseAvxAndAvx512State) == kSseAvxAndAvx512State;
}
#endif

uint32_t DetectFeatures() {
  uint32_t features = 0;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("popcnt")) features |= kCpuPopcnt;
  if (__builtin_cpu_supports("avx2")) features |= kCpuAvx2;
  if (HasAvx512Kernel()) features |= kCpuAvx512;
#elif defined(__aarch64__)
  if ((getauxval(AT_HWCAP) & HWCAP_ASIMD) != 0) features |= kCpuNeon;
#endif
  return features;
}

}  // namespace

std::span<const KernelVariant> KernelVariants() { return kVariants; }

uint32_t DetectedCpuFeatures() {
  static const uint32_t features = DetectFeatures();
  return features;
}

// Tests for required bits that were not detected. With popcnt and avx2 present (binary 011),
// avx512 (100) leaves 100 and is refused; a requirement of 0 passes on any processor.
bool IsSupported(const KernelVariant& variant) {
  return (variant.required_features & ~DetectedCpuFeatures()) == 0;
}

// The match is exact and case-sensitive. The pointer refers to the constant table, so it stays
// valid for the whole run.
const KernelVariant* FindKernelVariant(std::string_view name) {
  for (const KernelVariant& variant : kVariants) {
    if (variant.name == name) return &variant;
  }
  return nullptr;
}

const KernelVariant& ChooseKernelVariant(std::string_view forced_name) {
  if (!forced_name.empty()) {
    const KernelVariant* forced = FindKernelVariant(forced_name);
    // An unsupported variant is treated like an unknown name, since running it could execute
    // instructions the processor lacks.
    if (forced != nullptr && IsSupported(*forced)) return *forced;
  }
  for (const KernelVariant& variant : kVariants) {
    if (IsSupported(variant)) return variant;
  }
  // Not reached while the table has a row requiring nothing, as "portable" does.
  return kVariants.back();
}

const KernelVariant& ActiveKernelVariant() {
  // Initialised on the first call only, so later changes to the environment have no effect and the
  // message appears at most once.
  static const KernelVariant& active = [&]() -> const KernelVariant& {
    const char* forced = std::getenv(kKernelEnvironmentVariable.data());
    const std::string_view forced_name = forced != nullptr ? forced : "";
    const KernelVariant& chosen = ChooseKernelVariant(forced_name);
    // A differing name is the only sign that the request was turned down.
    if (!forced_name.empty() && chosen.name != forced_name) {
      // A developer's switch: say why it was not taken.
      std::fprintf(stderr, "sonotrace: %s=%s is unknown or unsupported here; using %s\n",
                   kKernelEnvironmentVariable.data(), forced, chosen.name.data());
    }
    return chosen;
  }();
  return active;
}

}  // namespace sonotrace::kernels
