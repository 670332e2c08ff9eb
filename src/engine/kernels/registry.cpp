#include "engine/kernels/registry.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace sonotrace::kernels {
namespace {

// clang-format off
constexpr std::array<KernelVariant, 4> kVariants = {{
    {"avx2",      kCpuAvx2,   RunAvx2Kernel},
    {"popcnt",    kCpuPopcnt, RunPopcntKernel},
    {"portable",  0,          RunPortableKernel},
    {"reference", 0,          RunReferenceKernel},
}};
// clang-format on

uint32_t DetectFeatures() {
  uint32_t features = 0;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("popcnt")) features |= kCpuPopcnt;
  if (__builtin_cpu_supports("avx2")) features |= kCpuAvx2;
#endif
  return features;
}

}  // namespace

std::span<const KernelVariant> KernelVariants() { return kVariants; }

uint32_t DetectedCpuFeatures() {
  static const uint32_t features = DetectFeatures();
  return features;
}

bool IsSupported(const KernelVariant& variant) {
  return (variant.required_features & ~DetectedCpuFeatures()) == 0;
}

const KernelVariant* FindKernelVariant(std::string_view name) {
  for (const KernelVariant& variant : kVariants) {
    if (variant.name == name) return &variant;
  }
  return nullptr;
}

const KernelVariant& ChooseKernelVariant(std::string_view forced_name) {
  if (!forced_name.empty()) {
    const KernelVariant* forced = FindKernelVariant(forced_name);
    if (forced != nullptr && IsSupported(*forced)) return *forced;
  }
  for (const KernelVariant& variant : kVariants) {
    if (IsSupported(variant)) return variant;
  }
  return kVariants.back();
}

const KernelVariant& ActiveKernelVariant() {
  static const KernelVariant& active = [&]() -> const KernelVariant& {
    const char* forced = std::getenv(kKernelEnvironmentVariable.data());
    const std::string_view forced_name = forced != nullptr ? forced : "";
    const KernelVariant& chosen = ChooseKernelVariant(forced_name);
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
