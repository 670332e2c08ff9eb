// The kernel implementations in order of preference, with the processor features each
// needs; each comes with the image-set count (CountImageSet) of the same instruction set,
// so that one name and one check of the processor choose both. The choice is made once per run: the
// best one this processor supports, or the one named by the environment variable SONOTRACE_KERNEL
// (reference, portable, popcnt, avx2, avx512 on x86, neon on 64-bit ARM) for tests and benchmarks.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/image_set_kernel.h"
#include "engine/kernels/kernel.h"

namespace sonotrace::kernels {

enum CpuFeature : uint32_t {
  kCpuPopcnt = 1u << 0,
  kCpuAvx2 = 1u << 1,
  // AVX512F, AVX512BW and VPOPCNTDQ, with the operating system saving the 512-bit state.
  kCpuAvx512 = 1u << 2,
  // Advanced SIMD of 64-bit ARM (always there on Linux, but asked of the kernel all the same).
  kCpuNeon = 1u << 3,
};

struct KernelVariant {
  std::string_view name;
  uint32_t required_features = 0;  // CpuFeature bits
  KernelFunction run = nullptr;
  ImageSetFunction count_image_set = nullptr;
};

inline constexpr std::string_view kKernelEnvironmentVariable = "SONOTRACE_KERNEL";

// Best first; the reference comes last.
std::span<const KernelVariant> KernelVariants();
// The features of the processor this runs on, detected once.
uint32_t DetectedCpuFeatures();
bool IsSupported(const KernelVariant& variant);
// The variant of that name, or null.
const KernelVariant* FindKernelVariant(std::string_view name);
// The variant for `forced_name` when it names a supported one, else the best supported.
const KernelVariant& ChooseKernelVariant(std::string_view forced_name);
// The variant this run uses: chosen once, from SONOTRACE_KERNEL or the processor.
const KernelVariant& ActiveKernelVariant();

}  // namespace sonotrace::kernels
